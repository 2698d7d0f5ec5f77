#pragma once
// The binary component stream: the "TPF0" signature, then one component record (class name, component
// name, its properties as name/tagged-value pairs, an end marker, its child components, an end marker).
//
// Both directions are driven by the published-property tables of Classes.h: the writer stores every
// writable property whose value differs from its default (nested persistents under dotted names such as
// "Image.Enabled"), the reader sets properties by name through their write paths. Data a class keeps in
// its own shape (a list of items, a picture) travels as a binary property that the class declares in
// DefineProperties.
//
// The reader treats its input as untrusted: every length and count is checked against the bytes left,
// negative lengths and unknown tags are refused, and the nesting of streams inside binary properties is
// bounded. Any failure raises EReadError. The reader writes into the object it is given as it goes; a
// caller that must stay unchanged on failure reads into a new object and takes it over at the end.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Streams.h"

namespace plat {

enum class TValueType : std::uint8_t {
  vaNull,
  vaList,
  vaInt8,
  vaInt16,
  vaInt32,
  vaExtended,
  vaString,
  vaIdent,
  vaFalse,
  vaTrue,
  vaBinary,
  vaSet,
  vaLString,
  vaNil,
  vaCollection,
  vaSingle,
  vaCurrency,
  vaDate,
  vaWString,
  vaInt64,
  vaUTF8String,
  vaDouble
};

// Streams nested inside binary properties (an item list holding items holding lists ...) are read at most
// this deep; a deeper stream is refused as malformed.
constexpr int MaxStreamNesting = 32;

class TFiler;

// Implemented by a persistent that stores data of its own beside its published properties.
class IDefineProperties {
public:
  virtual void DefineProperties(TFiler& Filer) = 0;

protected:
  ~IDefineProperties() = default;
};

// What DefineProperties talks to: the writer asks each declared property for its data, the reader hands
// the declared property that the stream names its bytes.
class TFiler {
public:
  using TStreamProc = std::function<void(TStream&)>;

  // A property stored as a length-prefixed block of bytes. WriteData fills a stream that the writer then
  // stores; ReadData receives a stream holding exactly the stored block. HasData false: nothing is written.
  virtual void DefineBinaryProperty(const String& Name, TStreamProc ReadData, TStreamProc WriteData,
                                    bool HasData) = 0;

protected:
  TFiler() = default;
  ~TFiler() = default;
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;
};

class TWriter final : public TFiler {
public:
  explicit TWriter(TStream& Stream) : FStream(Stream) {}

  // The signature and the component record of Root.
  void WriteRootComponent(TComponent& Root);

  void WriteSignature();
  void WriteValue(TValueType Value);
  void WriteShortString(std::string_view Utf8);
  // The smallest integer tag that holds the value.
  void WriteInteger(std::int64_t Value);
  void WriteBoolean(bool Value);
  // String when the text is ASCII and fits 255 bytes, else WString (UTF-16).
  void WriteString(const String& Value);
  void WriteIdent(const String& Value);
  void WriteDouble(double Value);
  void WriteBinary(const std::vector<std::uint8_t>& Bytes);
  void WriteListEnd() { WriteValue(TValueType::vaNull); }

  void DefineBinaryProperty(const String& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;

private:
  void WriteProperties(TPersistent& Obj, int Depth);
  void WriteProperty(TPersistent& Obj, const TPropInfo& Prop, int Depth);
  void WritePropName(const String& Name);

  TStream& FStream;
  String FPath; // "Image." while the properties of a nested persistent are written
};

class TReader final : public TFiler {
public:
  explicit TReader(TStream& Stream);

  // The signature and one component record into Root. The recorded class must be Root's class; the
  // recorded name becomes Root's name. Root is marked as reading meanwhile, so its setters stay quiet.
  void ReadRootComponent(TComponent& Root);

  void ReadSignature();
  TValueType ReadValue();
  TValueType NextValue();
  std::string ReadShortString();
  std::int64_t ReadInteger();
  bool ReadBoolean();
  // Any of the string tags.
  String ReadString();
  String ReadIdent();
  double ReadFloat();
  std::vector<std::uint8_t> ReadBinary();
  // Reads past one value of any tag.
  void SkipValue();
  // The bytes between the position and the end of the stream.
  std::uint64_t BytesLeft() const { return FSize - FPos; }

  void DefineBinaryProperty(const String& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;

private:
  void ReadBytes(void* Buffer, std::uint64_t Count);
  std::uint32_t ReadLength(); // a 4-byte length or count, checked to be non-negative
  void CheckLeft(std::uint64_t Count, const char* What);
  void ReadProperty(TPersistent& Root);
  void ReadPropValue(TPersistent& Obj, const TPropInfo& Prop);
  void ReadSetInto(TPersistent& Obj, const TPropInfo& Prop);
  [[noreturn]] void Malformed(const String& Why) const;

  TStream& FStream;
  std::uint64_t FPos = 0;
  std::uint64_t FSize = 0;
  // While a property is being matched against an object's DefineProperties.
  String FDefinedName;
  bool FDefinedFound = false;
};

// The colour identifiers a stream may carry in place of a number ("clWindow", "clRed", "clNone").
// IdentToColor answers false for an unknown name.
bool IdentToColor(std::string_view Ident, std::int64_t& Color);

// Text as UTF-16 code units, and back (unpaired surrogates become U+FFFD where the text is not UTF-16).
std::u16string ToUtf16(const String& Text);
String FromUtf16(std::u16string_view Text);

} // namespace plat
