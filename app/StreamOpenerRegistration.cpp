#include "app/StreamOpenerRegistration.h"

#include "imaging/StreamOpeners.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"

void RegisterStreamOpeners() { SetMpegFirstPictureLoader(ostrel::mpegdec::LoadMpegFirstPictureInto); }
