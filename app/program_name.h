// The program's name, version and date and the maker's notices: the title line, the
// version box and the farewell line show them.
#pragma once

inline constexpr const char* program_name = "KorVax6";
inline constexpr const char* program_version = "Beta 2.0";
inline constexpr const char* program_date = "(02/09)";
inline constexpr const char* maker_notice = "(C) KorVax6 developers";  // title line
inline constexpr const char* maker_notice_line1 = "(C) KorVax6 developers";  // version box
inline constexpr const char* maker_notice_line2 = "All rights reserved.";
