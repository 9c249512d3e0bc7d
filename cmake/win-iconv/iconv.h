/* iconv for the Windows build, over the system's own code page conversions.
 *
 * mingw-w64 has no iconv and Debian builds none for Windows, but FreeXL (the
 * .xls reader) needs one. This is the part of iconv that FreeXL uses, made of
 * MultiByteToWideChar and WideCharToMultiByte through UTF-16:
 *
 *   iconv_open(to, from)  the names "UTF-8", "UTF-16LE", "ASCII", "MacRoman"
 *                         and "CP<n>" (any code page the system has: CP932,
 *                         CP1252, ...), in any case; another name or a code
 *                         page the system lacks gives (iconv_t)-1, errno
 *                         EINVAL.
 *   iconv(cd, &in, &in_left, &out, &out_left)
 *                         converts the whole input at once: on success every
 *                         input byte is used, the pointers and counts move
 *                         past what was read and written, and it returns 0
 *                         (characters without a counterpart are never
 *                         replaced: they are errors). On failure it returns
 *                         (size_t)-1, moves nothing, and sets errno: EILSEQ
 *                         for a byte sequence that is not a character of the
 *                         source or a character the target lacks, EINVAL for
 *                         UTF-16 of an odd length, E2BIG when the output
 *                         does not fit, EBADF for a bad descriptor, EINVAL
 *                         for an input of 2 GB or more, ENOMEM when memory
 *                         runs out.
 *                         A null in or *in (a reset) returns 0.
 *   iconv_close(cd)       frees the descriptor; 0.
 *
 * Unlike a full iconv it never converts part of an input: the caller hands
 * over whole texts (FreeXL does: one cell or name at a time), so a text cut
 * in the middle of a character is an error here, not a pause. The built
 * library is libkorvend_iconv.a (scripts/build-libs-windows.sh). */
#ifndef KORVEND_WIN_ICONV_H
#define KORVEND_WIN_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *iconv_t;

iconv_t iconv_open(const char *to_code, const char *from_code);
size_t iconv(iconv_t cd, char **in, size_t *in_left, char **out, size_t *out_left);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
