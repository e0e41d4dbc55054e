#include "app/ModuleRegistration.h"

#include "doc/DocRegistry.h"

#ifdef OSTREL_HAVE_TEMPLATE_MODULE
#include "modules/still/template/TemplateDlg.h"
#endif
#ifdef OSTREL_HAVE_PCM_MODULE
#include "modules/still/pcm/dialog/PcmDlg.h"
#endif
#ifdef OSTREL_HAVE_JPEG_MODULE
#include "modules/still/jpeg/dialog/JpegModuleRegistration.h"
#endif
#ifdef OSTREL_HAVE_MPEG_DECODER
#include "imaging/StreamOpeners.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#endif

// Each module adds its registration here when it lands; a slot without a
// factory keeps its command greyed.
void RegisterModules() {
#ifdef OSTREL_HAVE_MPEG_DECODER
    // MPEG documents open with the first picture of their stream.
    SetMpegFirstPictureLoader(ostrel::mpegdec::LoadMpegFirstPictureInto);
#endif
#ifdef OSTREL_HAVE_TEMPLATE_MODULE
    RegisterTemplateModule();
#endif
#ifdef OSTREL_HAVE_PCM_MODULE
    RegisterPcmModule();
#endif
#ifdef OSTREL_HAVE_JPEG_MODULE
    // Modules that need the tables or output folder open Preferences when it is unset.
    RegisterJpegModule([] {
        if (const auto& settings = ostrel::doc::DocumentHost().settings) settings();
    });
#endif
}
