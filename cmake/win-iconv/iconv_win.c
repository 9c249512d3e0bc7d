/* iconv over the system's code page conversions (see iconv.h): every
 * conversion goes from the source to UTF-16 with MultiByteToWideChar (or a
 * copy, for UTF-16LE), then from UTF-16 to the target with
 * WideCharToMultiByte (or a copy). Both are asked first for the size, so
 * that nothing is written unless all of it fits. */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "iconv.h"
#include "localcharset.h"

/* UTF-16LE has no code page that MultiByteToWideChar takes; 1200 is the
 * number Windows gives it elsewhere, and it is what a descriptor holds. */
enum { kUtf16_Le = 1200 };

typedef struct {
  UINT from;
  UINT to;
} Converter;

static int Same_Name(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 'a' + 'A') : *a;
    char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 'a' + 'A') : *b;
    if (x != y) return 0;
  }
  return *a == *b;
}

/* The code page of an iconv name, or 0 when the name is not one of ours or
 * the system lacks the code page. */
static UINT Code_Page_Of(const char *name) {
  if (!name) return 0;
  if (Same_Name(name, "UTF-8")) return CP_UTF8;
  if (Same_Name(name, "UTF-16LE")) return kUtf16_Le;
  if (Same_Name(name, "ASCII")) return 20127;
  if (Same_Name(name, "MacRoman")) return 10000;
  if ((name[0] == 'C' || name[0] == 'c') && (name[1] == 'P' || name[1] == 'p')) {
    unsigned long number = 0;
    const char *digit = name + 2;
    if (*digit == '\0') return 0;
    for (; *digit; ++digit) {
      if (*digit < '0' || *digit > '9' || number > 65535) return 0;
      number = number * 10 + (unsigned long)(*digit - '0');
    }
    if (number == 0 || number > 65535) return 0;
    if (number == kUtf16_Le || IsValidCodePage((UINT)number)) return (UINT)number;
  }
  return 0;
}

iconv_t iconv_open(const char *to_code, const char *from_code) {
  UINT to = Code_Page_Of(to_code);
  UINT from = Code_Page_Of(from_code);
  Converter *converter;
  if (!to || !from) {
    errno = EINVAL;
    return (iconv_t)-1;
  }
  converter = (Converter *)malloc(sizeof *converter);
  if (!converter) {
    errno = ENOMEM;
    return (iconv_t)-1;
  }
  converter->from = from;
  converter->to = to;
  return converter;
}

int iconv_close(iconv_t cd) {
  if (cd == (iconv_t)-1 || !cd) {
    errno = EBADF;
    return -1;
  }
  free(cd);
  return 0;
}

/* The source as UTF-16 in a new buffer (its length in *count), or NULL with
 * errno set. A code page that refuses MB_ERR_INVALID_CHARS (a few stateful
 * ones) is read without it. */
static wchar_t *To_Wide(UINT from, const char *in, int size, int *count) {
  wchar_t *wide;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int n;
  if (from == kUtf16_Le) {
    if (size % 2 != 0) {
      errno = EINVAL;
      return NULL;
    }
    n = size / 2;
    wide = (wchar_t *)malloc(((size_t)n + 1) * sizeof(wchar_t));
    if (!wide) {
      errno = ENOMEM;
      return NULL;
    }
    memcpy(wide, in, (size_t)size); /* the input need not be aligned */
    *count = n;
    return wide;
  }
  n = MultiByteToWideChar(from, flags, in, size, NULL, 0);
  if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    n = MultiByteToWideChar(from, flags, in, size, NULL, 0);
  }
  if (n <= 0) {
    errno = EILSEQ;
    return NULL;
  }
  wide = (wchar_t *)malloc(((size_t)n + 1) * sizeof(wchar_t));
  if (!wide) {
    errno = ENOMEM;
    return NULL;
  }
  if (MultiByteToWideChar(from, flags, in, size, wide, n) != n) {
    free(wide);
    errno = EILSEQ;
    return NULL;
  }
  *count = n;
  return wide;
}

/* The size in bytes of the UTF-16 text in the target, or -1 with errno set:
 * EILSEQ for a lone surrogate (UTF-8) or a character that the target code
 * page would have to replace. With out, also writes it (out_size bytes). */
static int From_Wide(UINT to, const wchar_t *wide, int count, char *out, int out_size) {
  int n;
  if (to == kUtf16_Le) {
    if (count > INT_MAX / 2) {
      errno = EINVAL;
      return -1;
    }
    if (out) memcpy(out, wide, (size_t)count * 2);
    return count * 2;
  }
  if (to == CP_UTF8) {
    n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, count, out, out ? out_size : 0,
                            NULL, NULL);
  } else {
    BOOL replaced = FALSE;
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    n = WideCharToMultiByte(to, flags, wide, count, out, out ? out_size : 0, NULL, &replaced);
    if (n == 0 && GetLastError() == ERROR_INVALID_PARAMETER) {
      /* UTF-7 and a few stateful code pages take neither flags nor the
       * replacement flag. */
      n = WideCharToMultiByte(to, 0, wide, count, out, out ? out_size : 0, NULL, NULL);
    } else if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
      n = WideCharToMultiByte(to, 0, wide, count, out, out ? out_size : 0, NULL, &replaced);
    }
    if (replaced) n = 0;
  }
  if (n <= 0) {
    errno = EILSEQ;
    return -1;
  }
  return n;
}

size_t iconv(iconv_t cd, char **in, size_t *in_left, char **out, size_t *out_left) {
  const Converter *converter = (const Converter *)cd;
  wchar_t *wide;
  int count = 0;
  int size;
  if (cd == (iconv_t)-1 || !cd) {
    errno = EBADF;
    return (size_t)-1;
  }
  if (!in || !*in || !in_left || *in_left == 0) return 0;
  if (!out || !*out || !out_left) {
    errno = E2BIG;
    return (size_t)-1;
  }
  if (*in_left >= (size_t)INT_MAX) {
    errno = EINVAL;
    return (size_t)-1;
  }
  wide = To_Wide(converter->from, *in, (int)*in_left, &count);
  if (!wide) return (size_t)-1;
  size = From_Wide(converter->to, wide, count, NULL, 0);
  if (size < 0) {
    free(wide);
    return (size_t)-1;
  }
  if ((size_t)size > *out_left) {
    free(wide);
    errno = E2BIG;
    return (size_t)-1;
  }
  if (From_Wide(converter->to, wide, count, *out, size) != size) {
    free(wide);
    errno = EILSEQ;
    return (size_t)-1;
  }
  free(wide);
  *in += *in_left;
  *in_left = 0;
  *out += size;
  *out_left -= (size_t)size;
  return 0;
}

const char *locale_charset(void) {
  static char name[16];
  snprintf(name, sizeof name, "CP%u", GetACP());
  return name;
}
