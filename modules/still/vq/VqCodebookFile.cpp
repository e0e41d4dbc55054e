#include "modules/still/vq/VqCodebookFile.h"

#include <cerrno>
#include <utility>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqLayout.h"
#include "modules/still/vq/VqTexts.h"
#include "platform/MessageBox.h"
#include "platform/FileReading.h"
#include "platform/TextFormat.h"

bool VqSaveCodebook(const CImageHolder& codebook, const std::string& path) {
    if (!codebook.image || !codebook.image->plane[0]) {
        ostrel::platform::ShowMessage("There is no Codebook to save.");
        return false;
    }
    CDib picture;
    codebook.LumImageToDib(&picture);
    if (!picture.GetStorage()) return false;  // LumImageToDib has said why
    return picture.SaveDibFile(path);
}

bool VqLoadCodebook(const std::string& path, CDib* picture, CImageHolder* codebook) {
    // Only a file that is not there is "not found"; one that is there but
    // cannot be read is said with the reason (the loader opens silently).
    if (const int err = ostrel::platform::ReadableFileError(path)) {
        ostrel::platform::ShowMessage(err == ENOENT ? std::string("Sorry, File not Found")
                                                    : VqUnreadableCodebookText(path, err == EISDIR
                                                                                         ? "it is a folder"
                                                                                         : ostrel::platform::SystemReason(err)));
        return false;
    }
    CDib freshPicture;
    if (freshPicture.LoadDibFile(path, true) < 0) return false;  // the loader has said why
    CImageHolder freshCodebook;
    freshCodebook.DibToLumImage(&freshPicture);
    if (!freshCodebook.image || !freshCodebook.image->plane[0]) return false;  // AllocImg has said why
    if (const std::string problem = VqCodebookProblem(*freshCodebook.image); !problem.empty()) {
        ostrel::platform::ShowMessage(VqDamagedCodebookText(problem));
        return false;
    }
    freshPicture.title = kVqLoadedCodebookTitle + freshPicture.name;
    picture->TakePicture(freshPicture);
    std::swap(codebook->image, freshCodebook.image);
    return true;
}
