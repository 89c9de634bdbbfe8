#pragma once
// The main window's command numbers: buttons (as WM_COMMAND numbers) and menu rows (carried by
// the menu message). Other programs and the menus send these numbers, so they never change.
namespace player::cmd {

// Title band and window
inline constexpr int kMainMenu = 10001;
inline constexpr int kHome = 10002;
inline constexpr int kMainMenuAgain = 10003;
inline constexpr int kDeskBand = 10005;
inline constexpr int kMinimise = 10006;
inline constexpr int kToCompact = 10007;
inline constexpr int kToNormal = 10008;
inline constexpr int kClose = 10009;
inline constexpr int kToNormalToo = 10011;
inline constexpr int kMiniSmall = 10022;  // "재생목록 펼침" / "재생목록 접음"
// Player controls
inline constexpr int kLike = 10012;
inline constexpr int kProgressSlider = 10013;
inline constexpr int kMute = 10014;
inline constexpr int kVolumeSlider = 10015;
inline constexpr int kRepeat = 10016;
inline constexpr int kShuffle = 10017;
inline constexpr int kPrevious = 10018;
inline constexpr int kPlayPause = 10019;
inline constexpr int kNext = 10020;
inline constexpr int kEqualiser = 10021;
inline constexpr int kShowList = 10031;
inline constexpr int kShowLyrics = 10032;
// Play list
inline constexpr int kRemoveDuplicates = 10034;
inline constexpr int kPlayChosen = 10041;
inline constexpr int kSelectAll = 10051;
inline constexpr int kAddToAlbum = 10052;
inline constexpr int kDownload = 10053;
inline constexpr int kDelete = 10054;
inline constexpr int kAlbumPicture = 10085;
inline constexpr int kProgressClicked = 10088;
// The sound output panel (volume, mute and the output devices) from the mute button's menu.
inline constexpr int kSoundOutput = 10090;
// Taskbar buttons (kept for the protocol; MPRIS takes their place on Linux)
inline constexpr int kThumbPrev = 4550, kThumbPlay = 4551, kThumbNext = 4552;

// Menu rows
inline constexpr int kOnTop = 1001;
inline constexpr int kOpenDownloads = 1004;
inline constexpr int kCart = 1005;
inline constexpr int kSettings = 1006;
inline constexpr int kScreenSettings = 1007;
inline constexpr int kGuide = 1009;
inline constexpr int kTerms = 1011;
inline constexpr int kSignInOut = 1012;
inline constexpr int kQuit = 1013;
inline constexpr int kModeNormal = 1020, kModeFull = 1021, kModeSplit = 1022;
inline constexpr int kMenuPlayPause = 1023, kMenuNext = 1024, kMenuPrevious = 1025;
inline constexpr int kForward5 = 1026, kBack5 = 1027, kVolumeUp = 1028, kVolumeDown = 1029;
inline constexpr int kMenuShuffle = 1030, kMenuRepeatAll = 1031, kMenuRepeatOne = 1032, kMenuEqualiser = 1033;
inline constexpr int kVersion = 1034, kCopyright = 1035, kHelp = 1036, kInquiry = 1037, kSendLog = 1038;
inline constexpr int kAddFiles = 1101, kAddFolder = 1102, kSyncSave = 1103, kSyncLoad = 1104;
inline constexpr int kSortFirst = 1105, kSortLast = 1110;
inline constexpr int kRowMenuFirst = 1201, kSongMenuFirst = 1251;

}  // namespace player::cmd
