/*
 * Writes a component's published properties to a binary stream and reads them back into an
 * existing component of the same class. TWriter walks the property tables, goes down into nested
 * persistent objects with FPath as the dotted prefix, and leaves out values equal to their
 * defaults. TReader checks signature and class name, resolves each dotted name through the same
 * tables and passes the values to the setters. Data outside the tables goes through
 * DefineProperties, which calls DefineBinaryProperty on whichever side is running. The reader
 * keeps its own position in FPos, which must move in step with the stream, because every length is
 * checked against it.
 */
#include "platform/ComponentStreams.h"

#include "platform/ScopeExit.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace plat {

namespace {

// Four separate characters without a terminator, so sizeof gives exactly the bytes that go into
// the stream.
constexpr char Signature[4] = {'T', 'P', 'F', '0'};

// Streams read inside binary properties of the stream being read, on this thread.
thread_local int ReadNesting = 0;

struct TColorIdent {
  const char* Name;
  std::int64_t Color;
};

// Sets the top byte and passes through 32 signed bits, so the 64-bit result is negative: index 5
// gives 0xFF000005, that is -16777211. Colours are written as signed 32-bit values too, so both
// agree.
constexpr std::int64_t SysColor(int Index) {
  return static_cast<std::int32_t>(0xFF000000u | static_cast<std::uint32_t>(Index));
}

// Plain colours keep red in the lowest byte, so clRed is 0x0000FF and clBlue 0xFF0000.
constexpr TColorIdent ColorIdents[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", SysColor(0)},
    {"clBackground", SysColor(1)},
    {"clActiveCaption", SysColor(2)},
    {"clInactiveCaption", SysColor(3)},
    {"clMenu", SysColor(4)},
    {"clWindow", SysColor(5)},
    {"clWindowFrame", SysColor(6)},
    {"clMenuText", SysColor(7)},
    {"clWindowText", SysColor(8)},
    {"clCaptionText", SysColor(9)},
    {"clActiveBorder", SysColor(10)},
    {"clInactiveBorder", SysColor(11)},
    {"clAppWorkSpace", SysColor(12)},
    {"clHighlight", SysColor(13)},
    {"clHighlightText", SysColor(14)},
    {"clBtnFace", SysColor(15)},
    {"clBtnShadow", SysColor(16)},
    {"clGrayText", SysColor(17)},
    {"clBtnText", SysColor(18)},
    {"clInactiveCaptionText", SysColor(19)},
    {"clBtnHighlight", SysColor(20)},
    {"cl3DDkShadow", SysColor(21)},
    {"cl3DLight", SysColor(22)},
    {"clInfoText", SysColor(23)},
    {"clInfoBk", SysColor(24)},
    {"clHotLight", SysColor(26)},
    {"clGradientActiveCaption", SysColor(27)},
    {"clGradientInactiveCaption", SysColor(28)},
    {"clMenuHighlight", SysColor(29)},
    {"clMenuBar", SysColor(30)},
};

// The cast matters where wchar_t is signed: a negative value would otherwise pass as small. An
// empty text counts as ASCII.
bool IsAscii(const String& Text) {
  for (wchar_t C : Text)
    if (static_cast<std::uint32_t>(C) > 0x7F) return false;
  return true;
}

// Builds the value from its highest byte down, so the result depends on neither the machine's byte
// order nor alignment. The bytes 34 12 give 0x1234. Shifting is done unsigned and the last cast
// restores the sign, so FF FF read as a 16-bit integer is -1. P must have sizeof(T) readable
// bytes.
template <class T> T LoadLE(const std::uint8_t* P) {
  std::make_unsigned_t<T> V = 0;
  for (std::size_t I = sizeof(T); I-- > 0;)
    V = static_cast<std::make_unsigned_t<T>>((V << 8) | P[I]);
  return static_cast<T>(V);
}

// The reverse of LoadLE, lowest byte first: -2 as a 16-bit integer is stored as FE FF.
template <class T> void StoreLE(std::uint8_t* P, T Value) {
  auto V = static_cast<std::make_unsigned_t<T>>(Value);
  for (std::size_t I = 0; I < sizeof(T); ++I, V = static_cast<decltype(V)>(V >> 8))
    P[I] = static_cast<std::uint8_t>(V & 0xFF);
}

// An x87 80-bit value: 64-bit mantissa with an explicit leading bit, 15-bit exponent, sign.
double ExtendedToDouble(const std::uint8_t* P) {
  const auto Mantissa = LoadLE<std::uint64_t>(P);
  const auto SignExp = LoadLE<std::uint16_t>(P + 8);
  const bool Negative = (SignExp & 0x8000) != 0;
  // The exponent is biased by 16383, and the mantissa is an integer whose leading bit stands for
  // 2^63, hence the further 63. For 1.0 the mantissa is 2^63 and the exponent 16383, so
  // ldexp(2^63, -63) gives 1.
  const int Exponent = SignExp & 0x7FFF;
  double V;
  // An exponent of all ones means infinity or not-a-number. The shift drops the explicit leading
  // bit, so only the fraction bits decide which.
  if (Exponent == 0x7FFF)
    V = (Mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::quiet_NaN();
  else
    V = std::ldexp(static_cast<double>(Mantissa), Exponent - 16383 - 63);
  return Negative ? -V : V;
}

} // namespace

// ---- Text ------------------------------------------------------------------------------------------------

std::u16string ToUtf16(const String& Text) {
  std::u16string Out;
  Out.reserve(Text.size());
  for (wchar_t C : Text) {
    auto CP = static_cast<std::uint32_t>(C);
    // A two-byte wchar_t already holds UTF-16 units, so they are copied as they are, unpaired
    // surrogates included.
    if constexpr (sizeof(wchar_t) == 2) {
      Out += static_cast<char16_t>(CP);
    } else {
      // Surrogate values and numbers above the Unicode range are no characters of their own; they
      // become U+FFFD so that the output holds only proper pairs.
      if (CP > 0x10FFFF || (CP >= 0xD800 && CP <= 0xDFFF)) CP = 0xFFFD;
      if (CP >= 0x10000) {
        // U+1F600 leaves 0xF600 here; its upper ten bits, 0x3D, give D83D and its lower ten,
        // 0x200, give DE00.
        CP -= 0x10000;
        Out += static_cast<char16_t>(0xD800 + (CP >> 10));
        Out += static_cast<char16_t>(0xDC00 + (CP & 0x3FF));
      } else {
        Out += static_cast<char16_t>(CP);
      }
    }
  }
  return Out;
}

String FromUtf16(std::u16string_view Text) {
  String Out;
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const std::uint32_t U = Text[I];
    if constexpr (sizeof(wchar_t) == 2) {
      Out += static_cast<wchar_t>(U);
    } else {
      // With a wider wchar_t, a high surrogate directly followed by a low one becomes a single
      // character and the extra step passes over the second unit. A surrogate without its partner,
      // also at the very end, becomes U+FFFD.
      if (U >= 0xD800 && U <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
          Text[I + 1] <= 0xDFFF) {
        Out += static_cast<wchar_t>(0x10000 + ((U - 0xD800) << 10) + (Text[I + 1] - 0xDC00u));
        ++I;
      } else if (U >= 0xD800 && U <= 0xDFFF) {
        Out += static_cast<wchar_t>(0xFFFD);
      } else {
        Out += static_cast<wchar_t>(U);
      }
    }
  }
  return Out;
}

// Ignores case and leaves Color untouched when the name is unknown, so callers must look at the
// result.
bool IdentToColor(std::string_view Ident, std::int64_t& Color) {
  const String Wide = Utf8ToWide(Ident);
  for (const TColorIdent& C : ColorIdents)
    if (SameText(Utf8ToWide(C.Name), Wide)) {
      Color = C.Color;
      return true;
    }
  return false;
}

// ---- TWriter ----------------------------------------------------------------------------------------------

void TWriter::WriteSignature() {
  FStream.WriteBuffer(Signature, sizeof Signature);
}

void TWriter::WriteValue(TValueType Value) {
  const auto B = static_cast<std::uint8_t>(Value);
  FStream.WriteBuffer(&B, 1);
}

// The length byte counts UTF-8 bytes, not characters, so a name with accents reaches the limit of
// 255 sooner. An empty string is a single zero byte, which also serves as the end mark of a set.
void TWriter::WriteShortString(std::string_view Utf8) {
  if (Utf8.size() > 255)
    throw EStreamError(L"The name \"" + Utf8ToWide(Utf8) + L"\" is too long for a component stream.");
  const auto Len = static_cast<std::uint8_t>(Utf8.size());
  FStream.WriteBuffer(&Len, 1);
  FStream.WriteBuffer(Utf8.data(), Utf8.size());
}

// Picks the shortest form that holds the value: 127 takes one byte after the tag, 128 takes two
// and 40000 takes four. ReadInteger accepts all these widths, so the choice affects only the size.
void TWriter::WriteInteger(std::int64_t Value) {
  std::uint8_t Buf[8];
  if (Value >= INT8_MIN && Value <= INT8_MAX) {
    WriteValue(TValueType::vaInt8);
    StoreLE(Buf, static_cast<std::int8_t>(Value));
    FStream.WriteBuffer(Buf, 1);
  } else if (Value >= INT16_MIN && Value <= INT16_MAX) {
    WriteValue(TValueType::vaInt16);
    StoreLE(Buf, static_cast<std::int16_t>(Value));
    FStream.WriteBuffer(Buf, 2);
  } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
    WriteValue(TValueType::vaInt32);
    StoreLE(Buf, static_cast<std::int32_t>(Value));
    FStream.WriteBuffer(Buf, 4);
  } else {
    WriteValue(TValueType::vaInt64);
    StoreLE(Buf, Value);
    FStream.WriteBuffer(Buf, 8);
  }
}

void TWriter::WriteBoolean(bool Value) {
  WriteValue(Value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::WriteString(const String& Value) {
  // ASCII takes one byte per character in UTF-8, so up to 255 characters are sure to fit the short
  // form. Other texts are stored as UTF-16 units.
  if (IsAscii(Value) && Value.size() <= 255) {
    WriteValue(TValueType::vaString);
    WriteShortString(WideToUtf8(Value));
    return;
  }
  const std::u16string Units = ToUtf16(Value);
  // The count written is in units, but the data takes two bytes for each; the limit keeps the byte
  // size within a signed 32-bit integer as well.
  if (Units.size() > static_cast<std::size_t>(INT32_MAX / 2))
    throw EStreamError(L"A text is too long for a component stream.");
  WriteValue(TValueType::vaWString);
  std::uint8_t Buf[4];
  StoreLE(Buf, static_cast<std::int32_t>(Units.size()));
  FStream.WriteBuffer(Buf, 4);
  std::vector<std::uint8_t> Bytes(Units.size() * 2);
  for (std::size_t I = 0; I < Units.size(); ++I)
    StoreLE(Bytes.data() + 2 * I, static_cast<std::uint16_t>(Units[I]));
  FStream.WriteBuffer(Bytes.data(), Bytes.size());
}

void TWriter::WriteIdent(const String& Value) {
  WriteValue(TValueType::vaIdent);
  WriteShortString(WideToUtf8(Value));
}

void TWriter::WriteDouble(double Value) {
  WriteValue(TValueType::vaDouble);
  std::uint64_t Bits;
  std::memcpy(&Bits, &Value, sizeof Bits);
  std::uint8_t Buf[8];
  StoreLE(Buf, Bits);
  FStream.WriteBuffer(Buf, 8);
}

void TWriter::WriteBinary(const std::vector<std::uint8_t>& Bytes) {
  // The length is stored as a signed 32-bit number, and the reader refuses a negative one.
  if (Bytes.size() > static_cast<std::size_t>(INT32_MAX))
    throw EStreamError(L"A binary property is too long for a component stream.");
  WriteValue(TValueType::vaBinary);
  std::uint8_t Buf[4];
  StoreLE(Buf, static_cast<std::int32_t>(Bytes.size()));
  FStream.WriteBuffer(Buf, 4);
  FStream.WriteBuffer(Bytes.data(), Bytes.size());
}

// Puts the path of the enclosing objects in front, so Size inside Font is written as Font.Size.
// The length limit of a short string applies to the whole dotted name.
void TWriter::WritePropName(const String& Name) {
  WriteShortString(WideToUtf8(FPath + Name));
}

void TWriter::WriteRootComponent(TComponent& Root) {
  WriteSignature();
  WriteShortString(WideToUtf8(Root.ClassName()));
  WriteShortString(WideToUtf8(Root.Name()));
  // A write that ended in an exception can leave a prefix behind, since the nested case restores
  // FPath only on normal return.
  FPath.clear();
  WriteProperties(Root, 0);
  WriteListEnd(); // properties
  WriteListEnd(); // child components: their items travel inside binary properties instead
}

void TWriter::WriteProperties(TPersistent& Obj, int Depth) {
  // Persistents that publish each other would otherwise be written without end.
  if (Depth > MaxStreamNesting)
    throw EStreamError(L"The properties of " + Obj.ClassName() + L" are nested too deeply to be streamed.");
  for (const TPropInfo* Prop : PublishedList(Obj))
    WriteProperty(Obj, *Prop, Depth);
  // FPath still names this object, so its binary properties get the same dotted prefix as its
  // published ones.
  if (auto* Definer = dynamic_cast<IDefineProperties*>(&Obj)) Definer->DefineProperties(*this);
}

void TWriter::WriteProperty(TPersistent& Obj, const TPropInfo& Prop, int Depth) {
  switch (Prop.Kind) {
  case TPropKind::pkEvent:
    return; // handlers are code, not data
  // Handled before the read-only and default tests below: a nested object is not replaced on
  // reading but filled in place, so it needs no setter, and its own properties decide what is
  // worth writing.
  case TPropKind::pkObject: {
    TPersistent* Nested = Prop.Get(Obj).AsObject();
    // A component held by a property is a reference to something stored elsewhere, not a part.
    if (!Nested || dynamic_cast<TComponent*>(Nested)) return;
    const String Saved = FPath;
    FPath += Prop.Name + L".";
    WriteProperties(*Nested, Depth + 1);
    FPath = Saved;
    return;
  }
  default:
    break;
  }
  // Defaults are left out, so reading does not reset them: a property absent from the stream keeps
  // the value the target already has.
  if (Prop.ReadOnly() || !DiffersFromDefault(Obj, Prop)) return;
  const TValue V = Prop.Get(Obj);
  WritePropName(Prop.Name);
  switch (Prop.Kind) {
  case TPropKind::pkBoolean:
    WriteBoolean(V.AsBoolean());
    break;
  case TPropKind::pkColor:
    // A colour is 32 bits, stored signed as the platform's colour type is.
    WriteInteger(static_cast<std::int32_t>(static_cast<std::uint32_t>(V.AsInteger())));
    break;
  case TPropKind::pkString:
    WriteString(V.AsString());
    break;
  case TPropKind::pkEnumeration: {
    const std::int64_t Ord = V.AsInteger();
    // A value without an identifier is written as a number, so nothing is lost on the writing
    // side; the reader still checks it against the names.
    if (Ord >= 0 && static_cast<std::size_t>(Ord) < Prop.Names.size())
      WriteIdent(Prop.Names[static_cast<std::size_t>(Ord)]);
    else
      WriteInteger(Ord);
    break;
  }
  case TPropKind::pkSet: {
    const auto Mask = static_cast<std::uint64_t>(V.AsInteger());
    if (Prop.Names.empty()) {
      WriteInteger(V.AsInteger());
      break;
    }
    // A set is the names of its members followed by an empty name. With three names and the mask
    // 5, the first and third are written, then the zero byte.
    WriteValue(TValueType::vaSet);
    for (std::size_t I = 0; I < Prop.Names.size() && I < 64; ++I)
      if ((Mask >> I) & 1u) WriteShortString(WideToUtf8(Prop.Names[I]));
    WriteShortString("");
    break;
  }
  case TPropKind::pkFloat:
    WriteDouble(V.AsFloat());
    break;
  default:
    WriteInteger(V.AsInteger());
    break;
  }
}

void TWriter::DefineBinaryProperty(const String& Name, TStreamProc, TStreamProc WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  // The length goes before the data, so the bytes are collected in memory first.
  TMemoryStream Data;
  WriteData(Data);
  WritePropName(Name);
  WriteBinary(Data.Bytes());
}

// ---- TReader ----------------------------------------------------------------------------------------------

TReader::TReader(TStream& Stream) : FStream(Stream) {
  // Reading may start in the middle of a stream, so positions count from its beginning. If the
  // position is already at or past the end, FSize equals FPos and nothing is left to read.
  const std::int64_t Pos = FStream.Position();
  const std::int64_t Size = FStream.Size();
  FPos = static_cast<std::uint64_t>(Pos);
  FSize = Size > Pos ? static_cast<std::uint64_t>(Size) : FPos;
}

// Does not return; the functions that end in a call to it rely on that for their missing return
// value. The position reported is where reading stopped, which can be after the faulty value.
void TReader::Malformed(const String& Why) const {
  throw EReadError(L"The component stream is not valid: " + Why + L" (at byte " + std::to_wstring(FPos) +
                   L").");
}

void TReader::CheckLeft(std::uint64_t Count, const char* What) {
  // Compares with what is left instead of adding Count to the position, so a huge count cannot
  // wrap around.
  if (Count > BytesLeft()) Malformed(Utf8ToWide(What) + L" runs past the end of the stream");
}

void TReader::ReadBytes(void* Buffer, std::uint64_t Count) {
  // The check comes before the stream is touched, and FPos moves only once the read has succeeded.
  CheckLeft(Count, "a value");
  FStream.ReadBuffer(Buffer, static_cast<std::size_t>(Count));
  FPos += Count;
}

std::uint32_t TReader::ReadLength() {
  std::uint8_t Buf[4];
  ReadBytes(Buf, 4);
  const auto N = LoadLE<std::int32_t>(Buf);
  if (N < 0) Malformed(L"a negative length or count");
  return static_cast<std::uint32_t>(N);
}

void TReader::ReadSignature() {
  char Buf[4];
  if (BytesLeft() < 4) Malformed(L"no signature");
  ReadBytes(Buf, 4);
  if (std::memcmp(Buf, Signature, 4) != 0) Malformed(L"the signature is not \"TPF0\"");
}

// Looks at the tag without consuming it: stream and FPos both step back. The byte is not checked
// here, so the result may be no known tag until ReadValue takes it.
TValueType TReader::NextValue() {
  std::uint8_t B;
  ReadBytes(&B, 1);
  FStream.Seek(-1, TSeekOrigin::soCurrent);
  --FPos;
  return static_cast<TValueType>(B);
}

TValueType TReader::ReadValue() {
  std::uint8_t B;
  ReadBytes(&B, 1);
  // Relies on vaDouble being the highest tag accepted; a tag added after it must move this limit.
  if (B > static_cast<std::uint8_t>(TValueType::vaDouble))
    Malformed(L"unknown value tag " + std::to_wstring(B));
  return static_cast<TValueType>(B);
}

std::string TReader::ReadShortString() {
  std::uint8_t Len;
  ReadBytes(&Len, 1);
  std::string S(Len, '\0');
  ReadBytes(S.data(), Len);
  return S;
}

// Each width is loaded as a signed type, so the sign carries over to 64 bits: a one-byte FF is -1.
std::int64_t TReader::ReadInteger() {
  std::uint8_t Buf[8];
  switch (ReadValue()) {
  case TValueType::vaInt8:
    ReadBytes(Buf, 1);
    return LoadLE<std::int8_t>(Buf);
  case TValueType::vaInt16:
    ReadBytes(Buf, 2);
    return LoadLE<std::int16_t>(Buf);
  case TValueType::vaInt32:
    ReadBytes(Buf, 4);
    return LoadLE<std::int32_t>(Buf);
  case TValueType::vaInt64:
    ReadBytes(Buf, 8);
    return LoadLE<std::int64_t>(Buf);
  default:
    Malformed(L"an integer was expected");
  }
}

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
  case TValueType::vaTrue:
    return true;
  case TValueType::vaFalse:
    return false;
  default:
    Malformed(L"a Boolean was expected");
  }
}

String TReader::ReadString() {
  switch (ReadValue()) {
  case TValueType::vaString:
    return Utf8ToWide(ReadShortString());
  // WriteString does not produce these two forms, but they are accepted and both are decoded as
  // UTF-8.
  case TValueType::vaLString:
  case TValueType::vaUTF8String: {
    const std::uint32_t N = ReadLength();
    // Checked before the string is made, so a false length cannot reserve more memory than the
    // stream has bytes.
    CheckLeft(N, "a text");
    std::string S(N, '\0');
    ReadBytes(S.data(), N);
    return Utf8ToWide(S);
  }
  case TValueType::vaWString: {
    // Held in 64 bits so that doubling the count of units cannot overflow.
    const std::uint64_t N = ReadLength();
    CheckLeft(N * 2, "a text");
    std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(N * 2));
    ReadBytes(Bytes.data(), Bytes.size());
    std::u16string Units(static_cast<std::size_t>(N), u'\0');
    for (std::size_t I = 0; I < Units.size(); ++I)
      Units[I] = static_cast<char16_t>(LoadLE<std::uint16_t>(Bytes.data() + 2 * I));
    return FromUtf16(Units);
  }
  default:
    Malformed(L"a text was expected");
  }
}

String TReader::ReadIdent() {
  if (ReadValue() != TValueType::vaIdent) Malformed(L"an identifier was expected");
  return Utf8ToWide(ReadShortString());
}

double TReader::ReadFloat() {
  std::uint8_t Buf[10];
  // Only peeked at, because ReadInteger reads its own tag. For the other kinds the tag is consumed
  // after this switch.
  const TValueType T = NextValue();
  switch (T) {
  case TValueType::vaInt8:
  case TValueType::vaInt16:
  case TValueType::vaInt32:
  case TValueType::vaInt64:
    return static_cast<double>(ReadInteger());
  default:
    break;
  }
  ReadValue();
  switch (T) {
  case TValueType::vaExtended:
    ReadBytes(Buf, 10);
    return ExtendedToDouble(Buf);
  case TValueType::vaSingle: {
    ReadBytes(Buf, 4);
    const auto Bits = LoadLE<std::uint32_t>(Buf);
    float F;
    std::memcpy(&F, &Bits, sizeof F);
    return F;
  }
  // Currency is a whole number of ten-thousandths: 12500 is 1.25.
  case TValueType::vaCurrency:
    ReadBytes(Buf, 8);
    return static_cast<double>(LoadLE<std::int64_t>(Buf)) / 10000.0;
  case TValueType::vaDouble:
  case TValueType::vaDate: {
    ReadBytes(Buf, 8);
    const auto Bits = LoadLE<std::uint64_t>(Buf);
    double D;
    std::memcpy(&D, &Bits, sizeof D);
    return D;
  }
  default:
    Malformed(L"a number was expected");
  }
}

std::vector<std::uint8_t> TReader::ReadBinary() {
  if (ReadValue() != TValueType::vaBinary) Malformed(L"binary data was expected");
  const std::uint32_t N = ReadLength();
  CheckLeft(N, "binary data");
  std::vector<std::uint8_t> Bytes(N);
  ReadBytes(Bytes.data(), N);
  return Bytes;
}

void TReader::SkipValue() {
  // Lists and collections nest; an explicit counter keeps a hostile stream from exhausting the stack.
  int Depth = 0;
  auto Enter = [&] {
    if (++Depth > MaxStreamNesting) Malformed(L"values nested too deeply");
  };
  // A std::function, so that the lambda can call itself for nested values.
  std::function<void()> Skip = [&] {
    std::uint8_t Buf[10];
    switch (const TValueType T = ReadValue()) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
      return;
    case TValueType::vaList:
      Enter();
      // Items follow one another until a vaNull tag, which is peeked at here and consumed after
      // the loop.
      while (NextValue() != TValueType::vaNull)
        Skip();
      ReadValue();
      --Depth;
      return;
    case TValueType::vaInt8:
      return ReadBytes(Buf, 1);
    case TValueType::vaInt16:
      return ReadBytes(Buf, 2);
    case TValueType::vaInt32:
    case TValueType::vaSingle:
      return ReadBytes(Buf, 4);
    case TValueType::vaInt64:
    case TValueType::vaCurrency:
    case TValueType::vaDate:
    case TValueType::vaDouble:
      return ReadBytes(Buf, 8);
    case TValueType::vaExtended:
      return ReadBytes(Buf, 10);
    case TValueType::vaString:
    case TValueType::vaIdent:
      ReadShortString();
      return;
    case TValueType::vaSet:
      // Reading the empty name also consumes the end mark, so the body has nothing to do.
      while (!ReadShortString().empty()) {
      }
      return;
    case TValueType::vaBinary:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaWString: {
      // Wide text counts units of two bytes; the unsigned long long factor makes the product 64
      // bits wide.
      const std::uint64_t N = ReadLength() * (T == TValueType::vaWString ? 2ull : 1ull);
      CheckLeft(N, "a value");
      // The bytes are passed over without being read, so FPos has to be moved by hand.
      FStream.Seek(static_cast<std::int64_t>(N), TSeekOrigin::soCurrent);
      FPos += N;
      return;
    }
    case TValueType::vaCollection:
      Enter();
      while (NextValue() != TValueType::vaNull) {
        // An item may begin with an integer before its list tag. After the tag come pairs of name
        // and value until an empty name.
        const TValueType Item = NextValue();
        if (Item == TValueType::vaInt8 || Item == TValueType::vaInt16 || Item == TValueType::vaInt32)
          ReadInteger();
        if (ReadValue() != TValueType::vaList) Malformed(L"a collection item was expected");
        while (!ReadShortString().empty())
          Skip();
      }
      ReadValue();
      --Depth;
      return;
    }
  };
  Skip();
}

// Fills Root in place. When reading fails, the properties already set keep their new values and
// Loaded is not called, so a caller that needs the old state must keep it itself.
void TReader::ReadRootComponent(TComponent& Root) {
  // The reader of a binary property may start another reader on the same thread, so depth is
  // counted per thread and not per reader. The guard takes the count back on every way out,
  // exceptions included.
  ++ReadNesting;
  const TScopeExit Nesting([]() noexcept { --ReadNesting; });
  try {
    if (ReadNesting > MaxStreamNesting) Malformed(L"streams nested too deeply");
    ReadSignature();
    std::uint8_t Prefix;
    ReadBytes(&Prefix, 1);
    // A byte with its upper four bits set holds flags; bit 1 says that an integer follows. Any
    // other byte is already the length of the class name and is put back.
    if ((Prefix & 0xF0) == 0xF0) {
      if (Prefix & 0x02) ReadInteger(); // the child's position among its siblings: nothing to place here
    } else {
      FStream.Seek(-1, TSeekOrigin::soCurrent);
      --FPos;
    }
    const String ClassName = Utf8ToWide(ReadShortString());
    // The class must match by name, ignoring case; a stream of a parent or derived class is
    // refused.
    if (!SameText(ClassName, Root.ClassName()))
      Malformed(L"it holds a " + ClassName + L", not a " + Root.ClassName());
    const String Name = Utf8ToWide(ReadShortString());

    // From here on Root is in its loading state, so setters that respect it do not notify. If an
    // exception leaves this block, the scope clears the state without calling Loaded.
    TLoadScope Load(Root);
    Root.SetName(Name);
    for (;;) {
      // A property starts with the length of its name, so a zero here is the end of the list; any
      // other byte is put back for ReadProperty.
      std::uint8_t B;
      ReadBytes(&B, 1);
      FStream.Seek(-1, TSeekOrigin::soCurrent);
      --FPos;
      if (B == 0) break;
      ReadProperty(Root);
    }
    std::uint8_t End;
    ReadBytes(&End, 1); // end of the property list
    ReadBytes(&End, 1); // end of the child components
    if (End != 0) Malformed(L"child components are not read into this component");
    // Comes last, so Loaded runs only after both end marks have been read and accepted.
    Load.Finish();
  } catch (const EReadError&) {
    // Already has its message and position; the handler below would wrap it a second time.
    throw;
  } catch (const Exception& E) {
    // A setter refused a value: the stream does not describe a valid object.
    String Why = E.Message();
    // Malformed puts the position after the reason, so a full stop at its end would land in the
    // middle of the sentence.
    if (!Why.empty() && Why.back() == L'.') Why.pop_back();
    Malformed(Why);
  }
}

void TReader::ReadProperty(TPersistent& Root) {
  const String FullName = Utf8ToWide(ReadShortString());
  TPersistent* Obj = &Root;
  std::size_t Start = 0;
  // Each part before a dot must be a published object held by the one before it. For A.B.C the
  // loop goes from Root to A and then to B, and leaves Start at C.
  for (std::size_t Dot; (Dot = FullName.find(L'.', Start)) != String::npos; Start = Dot + 1) {
    const String Part = FullName.substr(Start, Dot - Start);
    const TPropInfo* Prop = FindPublished(*Obj, Part);
    if (!Prop || Prop->Kind != TPropKind::pkObject)
      Malformed(L"no persistent property \"" + FullName + L"\"");
    TPersistent* Nested = Prop->Get(*Obj).AsObject();
    // The same rule as in WriteProperty: a component held by a property is a reference, so its
    // properties are not reached through this one.
    if (!Nested || dynamic_cast<TComponent*>(Nested))
      Malformed(L"no persistent property \"" + FullName + L"\"");
    Obj = Nested;
  }
  const String Name = FullName.substr(Start);
  if (const TPropInfo* Prop = FindPublished(*Obj, Name)) {
    if (Prop->Kind == TPropKind::pkEvent || Prop->Kind == TPropKind::pkObject) {
      // A handler's method name or a reference to another component: neither can be bound from here.
      const TValueType T = NextValue();
      // Only an identifier or nil is accepted here; the value is then passed over, leaving the
      // property as it was.
      if (T != TValueType::vaIdent && T != TValueType::vaNil)
        Malformed(L"a bad value for \"" + FullName + L"\"");
      SkipValue();
      return;
    }
    if (Prop->ReadOnly()) Malformed(L"the property \"" + FullName + L"\" cannot be written");
    ReadPropValue(*Obj, *Prop);
    return;
  }
  // Asked only after the published names, so a published property hides a binary one of the same
  // name. DefineProperties offers its binary properties in turn, and DefineBinaryProperty picks
  // the one in FDefinedName and reports through FDefinedFound.
  if (auto* Definer = dynamic_cast<IDefineProperties*>(Obj)) {
    FDefinedName = Name;
    FDefinedFound = false;
    Definer->DefineProperties(*this);
    if (FDefinedFound) return;
  }
  Malformed(L"no property \"" + FullName + L"\" in " + Obj->ClassName());
}

void TReader::ReadPropValue(TPersistent& Obj, const TPropInfo& Prop) {
  switch (Prop.Kind) {
  case TPropKind::pkBoolean:
    return Prop.Set(Obj, TValue(ReadBoolean()));
  case TPropKind::pkString:
    return Prop.Set(Obj, TValue(ReadString()));
  case TPropKind::pkFloat:
    return Prop.Set(Obj, TValue(ReadFloat()));
  case TPropKind::pkColor:
    // A colour comes as a name or as a number; the writer stores numbers, but both are read.
    if (NextValue() == TValueType::vaIdent) {
      const String Ident = ReadIdent();
      std::int64_t Color = 0;
      if (!IdentToColor(WideToUtf8(Ident), Color)) Malformed(L"\"" + Ident + L"\" is not a colour");
      return Prop.Set(Obj, TValue(static_cast<long long>(Color)));
    }
    return Prop.Set(Obj, TValue(static_cast<long long>(ReadInteger())));
  case TPropKind::pkEnumeration: {
    if (NextValue() == TValueType::vaIdent) {
      const String Ident = ReadIdent();
      // The place of the name in the list is the value, so Names must follow the order of the
      // enumeration from 0.
      for (std::size_t I = 0; I < Prop.Names.size(); ++I)
        if (SameText(Prop.Names[I], Ident)) return Prop.Set(Obj, TValue(static_cast<long long>(I)));
      Malformed(L"\"" + Ident + L"\" is not a value of \"" + Prop.Name + L"\"");
    }
    const std::int64_t Ord = ReadInteger();
    // Only the declared values reach the setter: an enumeration outside its range is not a value.
    if (!Prop.Names.empty() && (Ord < 0 || static_cast<std::uint64_t>(Ord) >= Prop.Names.size()))
      Malformed(L"the value " + std::to_wstring(Ord) + L" is out of the range of \"" + Prop.Name + L"\"");
    return Prop.Set(Obj, TValue(static_cast<long long>(Ord)));
  }
  case TPropKind::pkSet:
    return ReadSetInto(Obj, Prop);
  default:
    return Prop.Set(Obj, TValue(static_cast<long long>(ReadInteger())));
  }
}

void TReader::ReadSetInto(TPersistent& Obj, const TPropInfo& Prop) {
  if (NextValue() != TValueType::vaSet) {
    // A set may come as its bit mask; bits without a member name are no members.
    const std::int64_t Mask = ReadInteger();
    const std::size_t Named = Prop.Names.size();
    // With three names the masks 0 to 7 pass, while 8 shifted right by three leaves 1 and is
    // refused. The upper bound keeps the shift below 64, where it would be undefined.
    if (Named > 0 && Named < 64 && (Mask < 0 || (static_cast<std::uint64_t>(Mask) >> Named) != 0))
      Malformed(L"the value " + std::to_wstring(Mask) + L" is no set of \"" + Prop.Name + L"\"");
    return Prop.Set(Obj, TValue(static_cast<long long>(Mask)));
  }
  ReadValue();
  std::uint64_t Mask = 0;
  for (std::string Member; !(Member = ReadShortString()).empty();) {
    const String Ident = Utf8ToWide(Member);
    std::size_t I = 0;
    while (I < Prop.Names.size() && I < 64 && !SameText(Prop.Names[I], Ident))
      ++I;
    // The search ends at 64 as well as at the end of the list, since a mask has no bit for a later
    // name.
    if (I == Prop.Names.size() || I == 64)
      Malformed(L"\"" + Ident + L"\" is not a member of \"" + Prop.Name + L"\"");
    // A name that occurs twice sets the same bit again and changes nothing.
    Mask |= std::uint64_t(1) << I;
  }
  Prop.Set(Obj, TValue(static_cast<unsigned long long>(Mask)));
}

void TReader::DefineBinaryProperty(const String& Name, TStreamProc ReadData, TStreamProc, bool) {
  // DefineProperties calls this for each binary property it declares; those that do not match
  // return without touching the stream. After a match, a second property of the same name is
  // ignored.
  if (FDefinedFound || !SameText(Name, FDefinedName)) return;
  FDefinedFound = true;
  // The whole value is taken out of the main stream first, so ReadData sees only its own bytes and
  // the main stream already stands at the next property, even when there is no ReadData.
  TMemoryStream Data(ReadBinary());
  if (!ReadData) return;
  ReadData(Data);
  // ReadData must use up all its bytes; a remainder means that data and object do not agree on the
  // layout.
  if (Data.Position() != Data.Size()) Malformed(L"bytes left over in the binary property \"" + Name + L"\"");
}

} // namespace plat
