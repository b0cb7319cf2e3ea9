/*
 * Turns the version macros into numbers and texts: 1, 2, 3 and 4 give "1.2.3" and "1.2.3 (build
 * 4)", and a major of 0xFFFF counts as 0.
 */
#include "services/uVersionInfo.h"

#include "ZarnetVersion.h"

void TVersionInfo::Load() {
    FileVersion[0] = ZARNET_VERSION_MAJOR == 0xFFFF ? 0 : ZARNET_VERSION_MAJOR;
    FileVersion[1] = ZARNET_VERSION_MINOR;
    FileVersion[2] = ZARNET_VERSION_RELEASE;
    FileVersion[3] = ZARNET_VERSION_BUILD;
    const std::string release = std::to_string(FileVersion[0]) + "." + std::to_string(FileVersion[1]) + "." +
                                std::to_string(FileVersion[2]);
    VersionText = release;
    BuildText = release + " (build " + std::to_string(FileVersion[3]) + ")";
}
