#pragma once
// Text and failures shared by every layer.
//
// Text is UTF-16 on Windows and UTF-32 elsewhere (std::wstring): the system's strings are wide, and the
// Win32 calls take them as they are. Exceptions carry that text; what() gives it as UTF-8 for logs and
// consoles.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plat {

using String = std::wstring;

std::string WideToUtf8(std::wstring_view text);
// Appends one code point as UTF-8; a surrogate or a value past U+10FFFF becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
std::wstring Utf8ToWide(std::string_view text);

// Compares ignoring the case of ASCII letters only, as identifiers are compared: < 0, 0 or > 0.
int CompareText(std::wstring_view A, std::wstring_view B) noexcept;
inline bool SameText(std::wstring_view A, std::wstring_view B) noexcept {
  return CompareText(A, B) == 0;
}

// The system's own text for an error code (a Win32 error code on Windows, an errno value elsewhere), as
// one line without the closing full stop; "system error N" when the system has no text for it.
String SystemErrorText(std::uint32_t code);

// The base of every failure the system raises. Message() is what a person reads.
class Exception : public std::runtime_error {
public:
  explicit Exception(const String& message);
  const String& Message() const noexcept { return FMessage; }

private:
  String FMessage;
};

// A value or object could not be converted or assigned to another kind.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A file or stream could not be opened, read or written.
class EStreamError : public Exception {
public:
  using Exception::Exception;
};

class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// The operation is not valid for the object in its present state.
class EInvalidOperation : public Exception {
public:
  using Exception::Exception;
};

// A published property does not exist, or cannot be written.
class EPropertyError : public Exception {
public:
  using Exception::Exception;
};

// A component cannot take a name, an owner or a place.
class EComponentError : public Exception {
public:
  using Exception::Exception;
};

// An index lies outside a list.
class EListError : public Exception {
public:
  using Exception::Exception;
};

// A routine's precondition does not hold: the caller's fault, raised before anything is changed.
class EAssertionFailed : public Exception {
public:
  using Exception::Exception;
};

} // namespace plat
