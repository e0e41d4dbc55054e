/*
 * Implements the guard and publishing steps that module runs share. The guards return false so
 * that the caller can return its record early; a record starts as Failed, so only RequireFolder
 * has to set a status. PublishResult fills one result slot and leaves the status alone, so the
 * caller sets Done itself.
 */
#include "modules/common/ModuleRun.h"

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "platform/MessageBox.h"

namespace ostrel {

bool RequireFolder(const std::string& folder, const char* message, ModuleRunBase* run) {
    if (!folder.empty()) return true;
    platform::ShowMessage(message);
    run->status = RunStatus::NeedsFolder;
    return false;
}

bool StartPictureToLum(const CDib& start, const char* module, CImageHolder* holder) {
    // Tested before the conversion, so DibToLumImage gets only a picture with storage and positive
    // sides.
    if (!start.GetStorage() || start.GetHeight() <= 0 || start.GetWidth() <= 0) {
        if (module)
            platform::ShowMessagef("%s: the start image holds no picture", module);
        else
            platform::ShowMessage("The start image holds no picture");
        return false;
    }
    holder->DibToLumImage(&start);
    const LumImage* image = holder->image;
    return image && image->plane[0];  // AllocImg has said why when there is none
}

bool AllocPictureLike(const CImageHolder& like, CImageHolder* holder) {
    if (!like.image) return false;
    holder->AllocImage(like.image->nrow, like.image->ncol);
    return holder->image && holder->image->plane[0];  // AllocImg has said why when there is none
}

void PublishResult(ModuleRunBase* run, int k, const CImageHolder& picture, CDib* target, const std::string& name,
                   const std::string& title, const std::string& information) {
    if (target) picture.LumImageToDib(target);
    PublishResult(run, k, target, name, title, information);
}

void PublishResult(ModuleRunBase* run, int k, CDib* target, const std::string& name, const std::string& title,
                   const std::string& information) {
    if (target) {
        target->name = name;
        target->title = title;
    }
    // k counts from 1: k = 1 fills results[0]. Result goes through at(), so a k outside 1 to 3
    // throws.
    run->Result(k) = ResultWindow{true, name, title, information};
}

}  // namespace ostrel
