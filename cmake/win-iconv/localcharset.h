/* locale_charset for the Windows build (see iconv.h beside it): FreeXL's
 * sources include this header on Windows and its configure script looks for
 * the function. Returns the system's ANSI code page as an iconv name
 * ("CP1252", "CP932", ...), which iconv_open accepts; the text is static. */
#ifndef KORVEND_WIN_LOCALCHARSET_H
#define KORVEND_WIN_LOCALCHARSET_H

#ifdef __cplusplus
extern "C" {
#endif

const char *locale_charset(void);

#ifdef __cplusplus
}
#endif

#endif
