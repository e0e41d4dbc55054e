/*
 * Holds the process's one settings object, built on first use.
 */
#include "platform/Settings.h"

namespace ostrel {

UserSettings& Settings() {
    static UserSettings settings;
    return settings;
}

}  // namespace ostrel
