#pragma once

// Wrappers of the platform services the program leans on: the locale string
// mapping (full width for file names), the special folders, starting a
// process, and the font-style captions.

#include <QString>

#include <cstdint>

// Flags of the locale string mapping (the values Windows uses).
constexpr unsigned LCMAP_LOWERCASE = 0x00000100;
constexpr unsigned LCMAP_UPPERCASE = 0x00000200;
constexpr unsigned LCMAP_HIRAGANA = 0x00100000;
constexpr unsigned LCMAP_KATAKANA = 0x00200000;
constexpr unsigned LCMAP_HALFWIDTH = 0x00400000;
constexpr unsigned LCMAP_FULLWIDTH = 0x00800000;

// Windows special-folder identifiers that have a counterpart here.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_MYMUSIC = 0x000D;
constexpr int CSIDL_MYVIDEO = 0x000E;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_INTERNET_CACHE = 0x0020;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;

namespace Utility::Windows {

class TStringUtils {
public:
    TStringUtils() = delete;
    // text mapped as the Japanese locale maps it: LCMAP_LOWERCASE /
    // LCMAP_UPPERCASE per UTF-16 unit, LCMAP_HIRAGANA / LCMAP_KATAKANA between
    // the kana, LCMAP_FULLWIDTH / LCMAP_HALFWIDTH between ASCII and half-width
    // katakana and their full-width forms ('\' <-> U+FFE5, '"' <-> U+201D,
    // '\'' <-> U+2019, space <-> U+3000; voiced half-width pairs joined).
    // Other flags are ignored. Never fails.
    static QString Convert(const QString& text, unsigned mapFlags);
    // Bytes converted between code pages by the multi-language service: the
    // same code page gives s; a UTF-8 byte-order mark is dropped from 65001
    // input; 20932 is asked as 51932. Raises Exception
    // "IEコンポーネントの初期化に失敗しました。(1)" when the service is not
    // available, "...(2)" when it cannot convert one of the code pages, and
    // "IEコンポーネントによる変換に失敗しました。" when the conversion gives
    // no bytes (empty s too).
    static QByteArray ToIEConv(const QByteArray& s, quint16 fromCodePage, quint16 toCodePage);
};

class TShell {
public:
    TShell() = delete;
    // The folder standing for a special-folder identifier, without a trailing
    // "/"; "" when there is none. CSIDL_LOCAL_APPDATA and CSIDL_APPDATA are the
    // XDG config folder.
    static QString GetSpecialFolderLocation(int csidl);
};

class TCreateProcess {
public:
    TCreateProcess() = delete;
    // Runs the command line (shell-like quoting), waits for it in steps of
    // 100 ms while the event loop handles everything but user input, and
    // returns its exit code; 0xFFFFFFFF when it cannot be started.
    static uint32_t ExecAndWait(const QString& commandLine);
};

// Font styles, as bits of a style set.
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TFontUtility {
public:
    TFontUtility() = delete;
    // "太字", "斜体", "下線" or "打ち消し線"; raises Exception
    // "不明なフォントのスタイル特性です" for any other value.
    static QString GetStyleText(int fontStyle);
    // The names of the styles set in fontStyles (TFontStyle bits), in the
    // order above, separated by ",".
    static QString GetStylesText(int fontStyles);
};

} // namespace Utility::Windows
