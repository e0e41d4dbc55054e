#include "modules/analysis/watermark/WatermarkSignature.h"

#include <cerrno>

#include "imaging/Dib.h"
#include "imaging/FileHead.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

std::unique_ptr<CDib> LoadWatermarkSignature(const std::string& path) {
    using ostrel::platform::HasFileType;
    auto signature = std::make_unique<CDib>();
    int loaded = -1;
    if (HasFileType(path, "bmp"))
        loaded = signature->LoadDibFile(path, true);
    else if (HasFileType(path, "tif") || HasFileType(path, "tiff"))
        loaded = signature->LoadTifFile(path, true);
    // A picture without pixels could carry no signature bit.
    if (loaded == -1 || signature->GetWidth() <= 0 || signature->GetHeight() <= 0) {
        // The loaders are silent about a file they cannot open: one that is
        // there (but may not be read, or the disk fails) is said with its reason.
        if (const FileHead head = ReadFileHead(path); !head.opened && head.error != ENOENT && head.error != ENOTDIR)
            ostrel::platform::ShowMessage(FileHeadReadFailure(path, head.error));
        ostrel::platform::ShowMessage("Error loading file !", ostrel::platform::Buttons::Ok,
                                      ostrel::platform::Icon::Error, kWatermarkErrorCaption);
        return nullptr;
    }
    return signature;
}

WatermarkRun ShowLoadedSignature(const CDib& signature, CDib& result2, const std::string& report) {
    WatermarkRun run;
    result2.Copy(signature);
    result2.title = kSignatureTitle;  // a picture read from a file has none
    run.Result(1).information = report;
    run.Result(2).shown = true;
    run.Result(2).name = result2.name;
    run.Result(2).title = result2.title;
    run.status = ostrel::RunStatus::Done;
    return run;
}
