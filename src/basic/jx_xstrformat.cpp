// printf-style formatting into a UTF-16 string block.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "basic/jx_heapblock.h"
#include "basic/jx_xstring.h"

namespace {

using StringBlock = Jx_HeapBlockT<Jx_XStrHeap, char16_t>;
constexpr size_t kMaxUnits = static_cast<size_t>(StringBlock::kMaxCapacity);

// One parsed conversion. A width or precision of -1 means none was given, which differs from 0:
// "%.0s" prints nothing, "%s" the whole text.
struct Spec {
  std::string flags;
  long long width = -1;
  long long precision = -1;
  char size = 0;  // 'H' hh, 'h', 'l', 'L' ll / I64, 'z', 'j', 't', 'D' long double
};

// Reads a run of digits, saturating well above any sensible width.
long long ReadNumber(const char16_t*& p) {
  long long n = 0;
  while (*p >= u'0' && *p <= u'9') {
    // Past 2^40 further digits are consumed but not added, so n cannot overflow. Without any digit
    // the result is 0, which makes "%.s" mean precision 0.
    if (n < (1LL << 40)) n = n * 10 + (*p - u'0');
    ++p;
  }
  return n;
}

// Called once before the text (left is true) and once after it; the '-' flag decides which call
// adds the blanks. For "ab", "%5s" puts three in front and "%-5s" three behind. Returns false when
// the width exceeds what a string can hold.
bool Pad(std::u16string& out, size_t length, const Spec& spec, bool left) {
  if (spec.width < 0 || static_cast<size_t>(spec.width) <= length) return true;
  if (static_cast<size_t>(spec.width) > kMaxUnits) return false;
  const bool minus = spec.flags.find('-') != std::string::npos;
  if (minus != left) out.append(static_cast<size_t>(spec.width) - length, u' ');
  return true;
}

bool AppendText(std::u16string& out, const char16_t* text, size_t length, const Spec& spec) {
  // The precision cuts before padding, so the width counts what is left: "%5.2s" of "abcd" gives
  // three blanks and "ab". It counts UTF-16 units even for UTF-8 arguments, which are converted
  // before they get here.
  if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < length) length = static_cast<size_t>(spec.precision);
  if (!Pad(out, length, spec, true)) return false;
  out.append(text, length);
  return Pad(out, length, spec, false);
}

// Formats one number with the C library and widens it (the output is ASCII).
template <class T>
bool AppendNumber(std::u16string& out, const Spec& spec, const char* lengthMod, char conv, T value) {
  // The format is rebuilt in narrow characters from the parsed parts, for example "%-8.3ld". The
  // length modifier must match T, because snprintf reads the value by it.
  std::string fmt = "%" + spec.flags;
  if (spec.width >= 0) fmt += std::to_string(spec.width);
  if (spec.precision >= 0) fmt += "." + std::to_string(spec.precision);
  fmt += lengthMod;
  fmt += conv;
  // Oversized widths and precisions are refused before the C library is asked to produce them.
  if (spec.width > static_cast<long long>(kMaxUnits) || spec.precision > static_cast<long long>(kMaxUnits)) return false;
  // The first call only measures and the second writes. The extra character is for the terminator,
  // which is not appended to out.
  const int n = snprintf(nullptr, 0, fmt.c_str(), value);
  if (n < 0) return false;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  snprintf(text.data(), text.size(), fmt.c_str(), value);
  out.append(text.begin(), text.begin() + n);
  return true;
}

// Arguments narrower than int are promoted when passed through "...", so they are read as int and
// narrowed here: "%hhd" with 300 prints 44. The list is taken by reference so that the caller goes
// on at the next argument.
bool FormatSigned(std::u16string& out, const Spec& spec, char conv, va_list& args) {
  switch (spec.size) {
    case 'H': return AppendNumber(out, spec, "hh", conv, static_cast<signed char>(va_arg(args, int)));
    case 'h': return AppendNumber(out, spec, "h", conv, static_cast<short>(va_arg(args, int)));
    case 'l': return AppendNumber(out, spec, "l", conv, va_arg(args, long));
    case 'L': return AppendNumber(out, spec, "ll", conv, va_arg(args, long long));
    case 'z': return AppendNumber(out, spec, "z", conv, va_arg(args, ptrdiff_t));
    case 'j': return AppendNumber(out, spec, "j", conv, va_arg(args, intmax_t));
    case 't': return AppendNumber(out, spec, "t", conv, va_arg(args, ptrdiff_t));
    default: return AppendNumber(out, spec, "", conv, va_arg(args, int));
  }
}

// Reads the same widths as unsigned values, also for hexadecimal and octal: "%hhu" with -1 prints
// 255.
bool FormatUnsigned(std::u16string& out, const Spec& spec, char conv, va_list& args) {
  switch (spec.size) {
    case 'H': return AppendNumber(out, spec, "hh", conv, static_cast<unsigned char>(va_arg(args, unsigned)));
    case 'h': return AppendNumber(out, spec, "h", conv, static_cast<unsigned short>(va_arg(args, unsigned)));
    case 'l': return AppendNumber(out, spec, "l", conv, va_arg(args, unsigned long));
    case 'L': return AppendNumber(out, spec, "ll", conv, va_arg(args, unsigned long long));
    case 'z': return AppendNumber(out, spec, "z", conv, va_arg(args, size_t));
    case 'j': return AppendNumber(out, spec, "j", conv, va_arg(args, uintmax_t));
    case 't': return AppendNumber(out, spec, "t", conv, va_arg(args, size_t));
    default: return AppendNumber(out, spec, "", conv, va_arg(args, unsigned));
  }
}

}  // namespace

// Conversions: d i u x X o (integers), f F e E g G a A (double; L for long
// double), p (pointer), c (char16_t; hc a char), s (const char16_t*; hs and
// S a UTF-8 const char*; null prints "(null)"), %% a percent sign. %n is
// refused (its argument is skipped, nothing is written). An unknown
// conversion is copied as it stands. Widths and precisions that would
// make the text longer than a string can hold give null.
Jx_XStrHeap* Jx_XStrHeap::FormatV(const char16_t* format, va_list argsIn) {
  // A null format gives an empty string, whereas a null result means that formatting failed.
  if (!format) return CreateXStrHeap(u"", 0);
  va_list args;
  // Where va_list is an array type, a parameter of that type is really a pointer and could not
  // bind to the helpers' va_list&; the local copy can. The copy needs its va_end, which is why
  // errors end the loop through ok instead of returning.
  va_copy(args, argsIn);
  std::u16string out;
  bool ok = true;
  for (const char16_t* p = format; *p && ok; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    // Kept so that an unknown conversion can be copied from its percent sign on.
    const char16_t* start = p++;
    if (*p == u'%') {
      out.push_back(u'%');
      continue;
    }
    Spec spec;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') spec.flags.push_back(static_cast<char>(*p++));
    if (*p == u'*') {
      ++p;
      long long w = va_arg(args, int);
      // A negative width argument means left alignment, as in C. The value is held as long long so
      // that negating INT_MIN does not overflow.
      if (w < 0) {
        spec.flags.push_back('-');
        w = -w;
      }
      spec.width = w;
    } else if (*p >= u'0' && *p <= u'9') {
      spec.width = ReadNumber(p);
    }
    if (*p == u'.') {
      ++p;
      if (*p == u'*') {
        ++p;
        const int v = va_arg(args, int);
        // A negative precision argument counts as none given, so "%.*s" with -1 prints the whole
        // text.
        spec.precision = v < 0 ? -1 : v;
      } else {
        spec.precision = ReadNumber(p);
      }
    }
    if (*p == u'h') {
      ++p;
      spec.size = 'h';
      if (*p == u'h') ++p, spec.size = 'H';
    } else if (*p == u'l') {
      ++p;
      spec.size = 'l';
      if (*p == u'l') ++p, spec.size = 'L';
    } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
      p += 3, spec.size = 'L';
    } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
      // The size stays 0, so the argument is read as a plain int or unsigned.
      p += 3;
    } else if (*p == u'I' || *p == u'z') {
      // The I64 and I32 forms have to be tested before this one; otherwise the "I" would be
      // consumed alone and "6" or "3" taken for the conversion.
      ++p, spec.size = 'z';
    } else if (*p == u'j' || *p == u't') {
      spec.size = static_cast<char>(*p++);
    } else if (*p == u'L') {
      ++p, spec.size = 'D';
    } else if (*p == u'w') {
      // For text only 'h' makes a difference, so "%ws" and "%ls" read UTF-16 just like "%s".
      ++p, spec.size = 'l';
    }
    const char16_t conv = *p;
    switch (conv) {
      case u'd':
      case u'i':
        ok = FormatSigned(out, spec, static_cast<char>(conv), args);
        break;
      case u'u':
      case u'x':
      case u'X':
      case u'o':
        ok = FormatUnsigned(out, spec, static_cast<char>(conv), args);
        break;
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
        if (spec.size == 'D') ok = AppendNumber(out, spec, "L", static_cast<char>(conv), va_arg(args, long double));
        else ok = AppendNumber(out, spec, "", static_cast<char>(conv), va_arg(args, double));
        break;
      case u'p':
        spec.size = 0;
        ok = AppendNumber(out, spec, "", 'p', va_arg(args, void*));
        break;
      case u'c': {
        const int v = va_arg(args, int);
        // The detour through unsigned char keeps a negative char from being sign-extended: byte
        // 0xE9 becomes 0x00E9, not 0xFFE9.
        const char16_t ch = spec.size == 'h' ? static_cast<char16_t>(static_cast<unsigned char>(v)) : static_cast<char16_t>(v);
        // AppendText would otherwise drop the character for "%.0c".
        spec.precision = -1;
        ok = AppendText(out, &ch, 1, spec);
        break;
      }
      case u's':
      case u'S':
        if (conv == u'S' || spec.size == 'h') {
          const char* s = va_arg(args, const char*);
          // The null test comes first because a string_view must not be built from a null pointer.
          Jx_XString text = Jx_XString::FromUtf8(s ? std::string_view(s) : std::string_view("(null)"));
          ok = AppendText(out, text.GetData(), text.GetLength(), spec);
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          if (!s) s = u"(null)";
          // The length is measured before any precision applies, so the argument must be
          // terminated even when only its start is printed.
          ok = AppendText(out, s, std::char_traits<char16_t>::length(s), spec);
        }
        break;
      case u'n':
        (void)va_arg(args, void*);
        break;
      default:
        // Unknown or missing conversion: the text stands as written.
        if (!conv) --p;
        // When the text ends inside a conversion, p has been stepped back so that the loop's
        // increment lands on the terminator and not beyond it. "100%" thus keeps its percent sign,
        // and "%y" comes out as "%y".
        out.append(start, p + 1 - start);
        break;
    }
    // Tested after each conversion, so that long arguments stop the loop as soon as they pass the
    // limit.
    if (out.size() > kMaxUnits) ok = false;
  }
  va_end(args);
  if (!ok) return nullptr;
  // The length is passed explicitly because "%c" can put a zero unit inside the text.
  return StringBlock::Create(out.data(), static_cast<int>(out.size()));
}

Jx_XStrHeap* Jx_XStrHeap::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  Jx_XStrHeap* h = FormatV(format, args);
  va_end(args);
  return h;
}

Jx_XString Jx_XString::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  Jx_XStrHeap* h = Jx_XStrHeap::FormatV(format, args);
  va_end(args);
  // The returned string takes over the new block's reference, so there is nothing to release here.
  return Adopt(h);
}
