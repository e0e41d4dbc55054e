#pragma once
// Command numbers of the menus, the tool bar and the pop-up menu.

namespace cmd {
inline constexpr int FileNew = 57600;
inline constexpr int OpenImage = 57601;
inline constexpr int OpenSequence = 32792;
inline constexpr int OpenMpeg = 32796;
inline constexpr int OpenH264 = 32828;
inline constexpr int Settings = 32783;
inline constexpr int About = 32788;
inline constexpr int ImageInformation = 32773;
inline constexpr int SetAsStartImage = 32780;
inline constexpr int SaveImageAs = 32781;
inline constexpr int PutOnStack = 32819;
inline constexpr int SubtractFromStack = 32820;
inline constexpr int Print = 57607;
}  // namespace cmd
