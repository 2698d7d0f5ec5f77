/*
 * Checks the component stream's writer and reader against bytes assembled by hand, so that a
 * mistake shared by both directions cannot hide in a round trip. TBuilder spells out the expected
 * or hostile input, Save and Load run a gadget through memory streams, and MakeTree with
 * ExpectSame supply and compare a nested sample. The writer tests pin exact bytes, the round-trip
 * tests compare objects and their second-generation bytes, and the reader tests cover encodings
 * the writer does not choose itself. The remaining tests feed truncated, malformed or too deeply
 * nested data and expect EReadError, then check the colour and UTF-16 helpers.
 */
#include "platform/ComponentStreams.h"
#include "platform/ComponentStreams_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace plat {
namespace {

using streamtest::TGadget;
using streamtest::TShape;
using Bytes = std::vector<std::uint8_t>;

// ---- Building streams byte by byte, from the format's rules ---------------------------------------------

struct TBuilder {
  // Grows with each call. The methods return the builder by reference, so a chain that ends in .B
  // copies the bytes out before the temporary builder is destroyed.
  Bytes B;
  // Takes ints so that tags, small numbers and computed lengths mix without casts; each is cut to
  // its low byte.
  TBuilder& Raw(std::initializer_list<int> Values) {
    for (int V : Values)
      B.push_back(static_cast<std::uint8_t>(V));
    return *this;
  }
  TBuilder& Text(std::string_view S) {
    B.insert(B.end(), S.begin(), S.end());
    return *this;
  }
  // One length byte, then the text: Short("Hi") gives 2, 'H', 'i'. The length must fit the byte,
  // so at most 255 characters; 256 would be written as length 0.
  TBuilder& Short(std::string_view S) { return Raw({static_cast<int>(S.size())}).Text(S); }
  // Appends the low Size bytes of Value, least significant first: Le(300, 2) is 0x012C and gives
  // 2C 01.
  template <class T> TBuilder& Le(T Value, int Size) {
    // Converting to 64 unsigned bits extends the sign of a negative value, so Le(-2, 2) gives FE
    // FF and Le(-5, 8) gives FB followed by seven FF.
    const auto V = static_cast<std::uint64_t>(Value);
    for (int I = 0; I < Size; ++I)
      B.push_back(static_cast<std::uint8_t>((V >> (8 * I)) & 0xFF));
    return *this;
  }
  TBuilder& Append(const Bytes& More) {
    B.insert(B.end(), More.begin(), More.end());
    return *this;
  }
  // The start of a TGadget record.
  TBuilder& Gadget(std::string_view Name) { return Text("TPF0").Short("TGadget").Short(Name); }
};

Bytes Save(TGadget& G) {
  TMemoryStream S;
  TWriter(S).WriteRootComponent(G);
  return S.Bytes();
}

// Lets EReadError pass to the caller, which the EXPECT_THROW checks depend on. G may by then hold
// the properties read before the failure, so the failure tests that loop use a new gadget each
// time.
void Load(const Bytes& Data, TGadget& G) {
  TMemoryStream S(Data);
  TReader(S).ReadRootComponent(G);
}

// A gadget whose every stored property differs from its default, with a child of its own.
std::unique_ptr<TGadget> MakeTree() {
  auto G = std::make_unique<TGadget>(nullptr);
  G->SetName(L"Root");
  G->FCaption = L"Grüße, \U0001F600";
  // Below the Int16 minimum of -32768, so it needs the Int32 tag; the next value needs more than
  // 32 bits and takes Int64.
  G->FCount = -70000;
  G->FBig = 0x123456789A;
  G->FVisible = false;
  G->FMarked = true;
  G->FColor = 0xFF00000Fu;
  G->FShape = TShape::Square;
  G->FStyle = 0b110;
  G->FRatio = 2.5;
  // 300 characters do not fit the 255 bytes of a String value, so this ASCII text is stored as
  // WString.
  G->FFont->FName = std::wstring(300, L'x');
  G->FFont->FSize = 20;
  for (int I = 0; I < 2; ++I) {
    G->FChildren.push_back(std::make_unique<TGadget>(nullptr));
    G->FChildren.back()->FCaption = L"child " + std::to_wstring(I);
  }
  // Puts a Children block inside a Children block, so the round trip covers a stream nested two
  // levels below the root.
  G->FChildren[1]->FChildren.push_back(std::make_unique<TGadget>(nullptr));
  G->FChildren[1]->FChildren[0]->SetName(L"Grandchild");
  return G;
}

// Recurses through the children in order. The change handler is left out, because a stream does
// not carry a bound one.
void ExpectSame(const TGadget& A, const TGadget& B) {
  EXPECT_EQ(A.Name(), B.Name());
  EXPECT_EQ(A.FCaption, B.FCaption);
  EXPECT_EQ(A.FCount, B.FCount);
  EXPECT_EQ(A.FBig, B.FBig);
  EXPECT_EQ(A.FVisible, B.FVisible);
  EXPECT_EQ(A.FMarked, B.FMarked);
  EXPECT_EQ(A.FColor, B.FColor);
  EXPECT_EQ(A.FShape, B.FShape);
  EXPECT_EQ(A.FStyle, B.FStyle);
  EXPECT_EQ(A.FRatio, B.FRatio);
  EXPECT_EQ(A.FFont->FName, B.FFont->FName);
  EXPECT_EQ(A.FFont->FSize, B.FFont->FSize);
  // ASSERT rather than EXPECT: it returns from this call on a mismatch, so the loop below cannot
  // index past the shorter list.
  ASSERT_EQ(A.FChildren.size(), B.FChildren.size());
  for (std::size_t I = 0; I < A.FChildren.size(); ++I)
    ExpectSame(*A.FChildren[I], *B.FChildren[I]);
}

// ---- Writing --------------------------------------------------------------------------------------------

TEST(ComponentStreamWriter, WritesTheFormatByteForByte) {
  TGadget G(nullptr);
  G.SetName(L"G1");
  G.FCaption = L"Hi";
  G.FCount = 300;
  G.FVisible = false;
  G.FColor = 0x00FF00;
  G.FShape = TShape::Star;
  G.FStyle = 0b101;
  G.FFont->FSize = 12;
  // Set on purpose although the expected bytes have no OnChange entry: a bound handler must not be
  // written.
  G.FOnChange = [](TComponent*) {};
  G.FChildren.push_back(std::make_unique<TGadget>(nullptr));
  G.FChildren[0]->SetName(L"C");
  G.FChildren[0]->FCount = -1;

  // A child is a complete stream with its own signature. The closing two zeros end its property
  // list and its list of child components; both are needed even when there are no components.
  const Bytes Child = TBuilder()
                          .Gadget("C")
                          .Short("Count")
                          .Raw({2, 0xFF}) // Int8
                          .Short("Marked")
                          .Raw({8}) // no default: always stored
                          .Raw({0, 0})
                          .B;
  // The block starts with a 4-byte child count. The child above takes 32 bytes, so the payload is
  // 36, and that is the length written in front of it.
  const Bytes Payload = TBuilder().Le(1, 4).Append(Child).B;
  // Properties must appear in exactly this order. The raw tag numbers are the ordinals of
  // TValueType, so reordering that enum breaks the format. Color shows the choice of the smallest
  // integer tag: 0x00FF00 is 65280, too large for Int16, hence Int32. Style 0b101 has bits 0 and 2
  // set, written as two member names and closed by an empty name.
  const Bytes Expected = TBuilder()
                             .Gadget("G1")
                             .Short("Caption")
                             .Raw({6})
                             .Short("Hi")
                             .Short("Count")
                             .Raw({3})
                             .Le(300, 2) // Int16
                             .Short("Visible")
                             .Raw({8}) // False; Big is at its default
                             .Short("Marked")
                             .Raw({8})
                             .Short("Color")
                             .Raw({4})
                             .Le(0x00FF00, 4) // Int32
                             .Short("Shape")
                             .Raw({7})
                             .Short("Star") // Ident
                             .Short("Style")
                             .Raw({11})
                             .Short("Bold")
                             .Short("Underline")
                             .Raw({0})
                             .Short("Font.Size")
                             .Raw({2, 12}) // nested, dotted
                             .Short("Children")
                             .Raw({10})
                             .Le(static_cast<std::int64_t>(Payload.size()), 4)
                             .Append(Payload)
                             .Raw({0, 0})
                             .B;
  EXPECT_EQ(Save(G), Expected);
}

TEST(ComponentStreamWriter, TextOutsideAsciiOrLongerThan255GoesAsUtf16) {
  TGadget G(nullptr);
  G.FCaption = L"\u00e9\U0001F600";
  const Bytes Data = Save(G);
  // The length counts UTF-16 code units, not characters or bytes: the two characters give 3 units,
  // since U+1F600 needs the pair D83D DE00.
  const Bytes Wide = TBuilder().Short("Caption").Raw({18}).Le(3, 4).Le(0xE9, 2).Le(0xD83D, 2).Le(0xDE00, 2).B;
  // Searches for the encoded property instead of comparing the whole record, so the test depends
  // on nothing else that is stored.
  EXPECT_NE(std::search(Data.begin(), Data.end(), Wide.begin(), Wide.end()), Data.end());
}

// ---- Round trips ----------------------------------------------------------------------------------------

TEST(ComponentStreamRoundTrip, ATreeOfEveryKindComesBackTheSame) {
  auto Original = MakeTree();
  TGadget Copy(nullptr);
  Load(Save(*Original), Copy);
  ExpectSame(*Original, Copy);
  // A second generation is byte-identical: nothing drifts.
  EXPECT_EQ(Save(Copy), Save(*Original));
}

TEST(ComponentStreamRoundTrip, DefaultsAreNotWrittenAndStayAsTheyAre) {
  TGadget Fresh(nullptr);
  TGadget Target(nullptr);
  Target.FCount = 5; // not in the stream, so the reader leaves it alone
  Load(Save(Fresh), Target);
  EXPECT_EQ(Target.FCount, 5);
  // Marked has no default and is stored even when false (tag 8); the two zeros then close the
  // properties and the components.
  EXPECT_EQ(Save(Fresh), TBuilder().Gadget("").Short("Marked").Raw({8, 0, 0}).B);
}

TEST(ComponentStreamRoundTrip, LoadedRunsOnceAndTheReadingStateIsLeft) {
  // The root is in its reading state while values go in, and has left it afterwards.
  struct TWatched : TGadget {
    using TGadget::TGadget;
    // Calls the inherited step first, then counts, so that a second call by the reader would show
    // up.
    void Loaded() override {
      TGadget::Loaded();
      ++LoadedCalls;
    }
    int LoadedCalls = 0;
  };
  TGadget Source(nullptr);
  TWatched Target(nullptr);
  // The record names its class: a TWatched reads only a TWatched record.
  TMemoryStream S;
  TWriter(S).WriteRootComponent(Target);
  // Writing leaves the position behind the record, and the reader starts at the current position,
  // so without this it would find no bytes.
  S.SetPosition(0);
  TReader(S).ReadRootComponent(Target);
  EXPECT_EQ(Target.LoadedCalls, 1);
  EXPECT_TRUE(Target.ComponentState().Empty());
  // Here the record names TGadget, so the class check refuses it. The state is checked again
  // afterwards because the reading mark has to be cleared on the failing path too.
  EXPECT_THROW(Load(Save(Source), Target), EReadError);
  EXPECT_TRUE(Target.ComponentState().Empty());
}

// ---- Reading what other writers write -------------------------------------------------------------------

TEST(ComponentStreamReader, AcceptsEveryEncodingTheFormatAllows) {
  // Properties may come in any order and in wider tags than necessary, such as -5 as Int64.
  // UTF8String counts bytes, so one accented letter has length 2. Ratio appears twice and the
  // later value wins. In its Extended form the mantissa C000000000000000 stands for 1.5 and the
  // exponent 0x4000 - 0x3FFF is 1, giving 1.5 * 2 = 3.0.
  const Bytes Data = TBuilder()
                         .Text("TPF0")
                         .Raw({0xF2, 2, 7}) // a prefix: child position 7
                         .Short("TGadget")
                         .Short("Other")
                         .Short("Count")
                         .Raw({19})
                         .Le(-5, 8) // Int64
                         .Short("Big")
                         .Raw({3})
                         .Le(-2, 2) // Int16
                         .Short("Caption")
                         .Raw({18})
                         .Le(2, 4)
                         .Le('O', 2)
                         .Le('K', 2) // WString
                         .Short("Font.Name")
                         .Raw({20})
                         .Le(2, 4)
                         .Text("\xC3\xA9") // UTF8String
                         .Short("Color")
                         .Raw({7})
                         .Short("clRed") // a colour's name
                         .Short("Shape")
                         .Raw({2, 2}) // an ordinal
                         .Short("Ratio")
                         .Raw({5})
                         .Le(0, 8)
                         .Le(0x3FFF, 2) // Extended 0.0 ...
                         .Short("Ratio")
                         .Raw({5})
                         .Le(0xC000000000000000ull, 8)
                         .Le(0x4000, 2) // ... then 3.0
                         .Short("OnChange")
                         .Raw({7})
                         .Short("GadgetChange") // a method name
                         .Short("Marked")
                         .Raw({9})
                         .Raw({0, 0})
                         .B;
  TGadget G(nullptr);
  Load(Data, G);
  EXPECT_EQ(G.Name(), L"Other");
  EXPECT_EQ(G.FCount, -5);
  EXPECT_EQ(G.FBig, -2);
  EXPECT_EQ(G.FCaption, L"OK");
  EXPECT_EQ(G.FFont->FName, L"\u00e9");
  EXPECT_EQ(G.FColor, 0x0000FFu);
  EXPECT_EQ(G.FShape, TShape::Star);
  EXPECT_EQ(G.FRatio, 3.0);
  EXPECT_FALSE(G.FOnChange); // handlers are not bound from a stream
  EXPECT_TRUE(G.FMarked);
}

TEST(ComponentStreamReader, FloatsComeInEveryWidth) {
  // Value is the tag with its payload. Currency is an integer scaled by 10000, so 12345678 reads
  // as 1234.5678. Date carries the bits of a double. In the last case 0xBFFF is the sign bit plus
  // the bias 0x3FFF, so a mantissa of 1.0 reads as -1.0.
  struct TCase {
    Bytes Value;
    double Expected;
  } Cases[] = {
      {TBuilder().Raw({15}).Le(0x40490FDB, 4).B, static_cast<double>(3.14159274f)}, // Single
      {TBuilder().Raw({16}).Le(12345678, 8).B, 1234.5678},                          // Currency
      {TBuilder().Raw({17}).Le(0x40E5F54000000000, 8).B, 44970.0},                  // Date
      {TBuilder().Raw({21}).Le(0xC004000000000000, 8).B, -2.5},                     // Double
      {TBuilder().Raw({4}).Le(-9, 4).B, -9.0},                                      // an integer
      {TBuilder().Raw({5}).Le(0x8000000000000000ull, 8).Le(0xBFFF, 2).B, -1.0},
  };
  for (const TCase& C : Cases) {
    TGadget G(nullptr);
    Load(TBuilder().Gadget("").Short("Ratio").Append(C.Value).Raw({0, 0}).B, G);
    // Compares within a few units in the last place, since a scaled value such as Currency need
    // not be exact in binary.
    EXPECT_DOUBLE_EQ(G.FRatio, C.Expected);
  }
}

TEST(ComponentStreamReader, SkipsValuesOfEveryTag) {
  // Nine bare values with no property names between them: List, Collection, Set, Binary, LString,
  // WString, Extended, Nil and False. The loop count below must follow when a value is added.
  const Bytes Values = TBuilder()
                           .Raw({1, 2, 1, 3, 1, 0, 0}) // List of Int8, Int16
                           .Raw({14, 2, 0, 1})
                           .Short("A")
                           .Raw({9})
                           .Raw({0}) // Collection: order, List,
                           .Raw({1})
                           .Raw({0})
                           .Raw({0}) //   A=True; then one bare item
                           .Raw({11})
                           .Short("x")
                           .Short("y")
                           .Raw({0}) // Set
                           .Raw({10})
                           .Le(3, 4)
                           .Raw({1, 2, 3}) // Binary
                           .Raw({12})
                           .Le(1, 4)
                           .Text("z") // LString
                           .Raw({18})
                           .Le(1, 4)
                           .Le('w', 2) // WString
                           .Raw({5})
                           .Le(0, 10)    // Extended
                           .Raw({13, 8}) // Nil, False
                           .B;
  TMemoryStream S(Values);
  TReader R(S);
  for (int I = 0; I < 9; ++I)
    R.SkipValue();
  // Skipping one byte too few or too many would misread the next tag, so ending exactly at the end
  // shows that the lengths were right.
  EXPECT_EQ(R.BytesLeft(), 0u);
}

// ---- Untrusted input ------------------------------------------------------------------------------------

TEST(ComponentStreamReader, EveryTruncationOfAValidStreamFailsCleanly) {
  const Bytes Data = Save(*MakeTree());
  // Stops before the full length, which is valid. Even the longest cut lacks the zero that ends
  // the component list, so each prefix has to fail.
  for (std::size_t Len = 0; Len < Data.size(); ++Len) {
    TGadget G(nullptr);
    EXPECT_THROW(Load(Bytes(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(Len)), G), EReadError)
        << "cut at " << Len;
  }
}

TEST(ComponentStreamReader, RefusesMalformedStreams) {
  // Wraps the properties in a correct header and both end markers, so only the property under test
  // can cause the refusal.
  const auto Stream = [](TBuilder Props) { return TBuilder().Gadget("G").Append(Props.B).Raw({0, 0}).B; };
  // Length is separate from Payload so that the two can disagree, as in 1000 declared for 4 bytes.
  // The deduced return type is a plain TBuilder, so the result is a copy and not a reference to
  // the dead temporary.
  const auto Children = [](std::int64_t Length, const Bytes& Payload) {
    return TBuilder().Short("Children").Raw({10}).Le(Length, 4).Append(Payload);
  };
  // Each entry aims at one check. Shape ordinal 3 is one past Star at 2, and 0xFF as Int8 is -1.
  // The mask 0x48 sets bits 3 and 6, which name no style. In the broken child, length 12 covers
  // the 4-byte count and 8 bytes of text; after the signature the first 'X' is read as a class
  // name length of 88 with 3 bytes left.
  struct TCase {
    const char* What;
    Bytes Data;
  } Cases[] = {
      {"empty", {}},
      {"wrong signature", TBuilder().Text("TPF1").Short("TGadget").Short("G").Raw({0, 0}).B},
      {"another class", TBuilder().Text("TPF0").Short("TOther").Short("G").Raw({0, 0}).B},
      {"a name that is no identifier", TBuilder().Gadget("1st").Raw({0, 0}).B},
      {"unknown property", Stream(TBuilder().Short("Width").Raw({2, 1}))},
      {"unknown nested property", Stream(TBuilder().Short("Font.Colour").Raw({2, 1}))},
      {"a dotted name through a plain value", Stream(TBuilder().Short("Count.Size").Raw({2, 1}))},
      {"read-only property", Stream(TBuilder().Short("ChildCount").Raw({2, 1}))},
      {"unknown tag", Stream(TBuilder().Short("Count").Raw({22}))},
      {"wrong tag for an integer", Stream(TBuilder().Short("Count").Raw({9}))},
      {"wrong tag for a Boolean", Stream(TBuilder().Short("Visible").Raw({2, 1}))},
      {"wrong tag for a text", Stream(TBuilder().Short("Caption").Raw({2, 1}))},
      {"enumeration ordinal out of range", Stream(TBuilder().Short("Shape").Raw({2, 3}))},
      {"negative enumeration ordinal", Stream(TBuilder().Short("Shape").Raw({2, 0xFF}))},
      {"unknown enumeration identifier", Stream(TBuilder().Short("Shape").Raw({7}).Short("Hexagon"))},
      {"unknown set member", Stream(TBuilder().Short("Style").Raw({11}).Short("Strike").Raw({0}))},
      {"a set mask with bits that name no member", Stream(TBuilder().Short("Style").Raw({2, 0x48}))},
      {"unknown colour name", Stream(TBuilder().Short("Color").Raw({7}).Short("clPlaid"))},
      {"negative text length", Stream(TBuilder().Short("Caption").Raw({12}).Le(-1, 4))},
      {"text longer than the stream", Stream(TBuilder().Short("Caption").Raw({18}).Le(0x7FFFFFFF, 4))},
      {"negative binary length", Stream(Children(-4, {}))},
      {"binary longer than the stream", Stream(Children(1000, TBuilder().Le(0, 4).B))},
      {"bytes left over in a binary", Stream(Children(5, TBuilder().Le(0, 4).Raw({0}).B))},
      {"negative child count", Stream(Children(4, TBuilder().Le(-1, 4).B))},
      {"child count larger than the bytes", Stream(Children(4, TBuilder().Le(1000000, 4).B))},
      {"a child that is no component stream", Stream(Children(12, TBuilder().Le(1, 4).Text("TPF0XXXX").B))},
      {"child components", TBuilder().Gadget("G").Raw({0}).Gadget("Sub").Raw({0, 0, 0}).B},
      {"an object reference where a value is", Stream(TBuilder().Short("OnChange").Raw({2, 1}))},
  };
  for (const TCase& C : Cases) {
    TGadget G(nullptr);
    EXPECT_THROW(Load(C.Data, G), EReadError) << C.What;
  }
}

TEST(ComponentStreamReader, BoundsTheNestingOfStreamsInBinaryProperties) {
  // Each level wraps the one below in its Children property.
  const auto Nest = [](int Levels) {
    // The bare record counts as level 1, which is why the loop starts at 1: Nest(32) wraps it 31
    // times and is the deepest accepted, Nest(33) is refused.
    Bytes Inner = TBuilder().Gadget("").Raw({0, 0}).B;
    for (int I = 1; I < Levels; ++I) {
      const Bytes Payload = TBuilder().Le(1, 4).Append(Inner).B;
      Inner = TBuilder()
                  .Gadget("")
                  .Short("Children")
                  .Raw({10})
                  .Le(static_cast<std::int64_t>(Payload.size()), 4)
                  .Append(Payload)
                  .Raw({0, 0})
                  .B;
    }
    return Inner;
  };
  TGadget Deep(nullptr);
  EXPECT_NO_THROW(Load(Nest(MaxStreamNesting), Deep));
  TGadget TooDeep(nullptr);
  EXPECT_THROW(Load(Nest(MaxStreamNesting + 1), TooDeep), EReadError);
  // Nested lists in a skipped value are bounded as well.
  Bytes Lists(100000, 1);
  // Each byte 1 opens a list inside the one before and none is closed, so the data asks for 100000
  // levels. Without a bound, skipping by recursion would need a stack frame for each.
  TMemoryStream S(Lists);
  EXPECT_THROW(TReader(S).SkipValue(), EReadError);
}

TEST(ComponentStreams, ColourIdentifiersAndUtf16) {
  std::int64_t C = 0;
  EXPECT_TRUE(IdentToColor("clBtnFace", C));
  // Compares only the low 32 bits, so the check holds whether the colour comes back as a negative
  // number or as a large positive one.
  EXPECT_EQ(static_cast<std::uint32_t>(C), 0xFF00000Fu);
  // Written in lower case to show that names match regardless of case.
  EXPECT_TRUE(IdentToColor("clwhite", C));
  EXPECT_EQ(C, 0xFFFFFF);
  EXPECT_FALSE(IdentToColor("clNothing", C));
  EXPECT_EQ(FromUtf16(ToUtf16(L"a\U0001F600b")), L"a\U0001F600b");
  EXPECT_EQ(ToUtf16(L"\U0001F600"), u"\xD83D\xDE00");
  // Only a 4-byte wchar_t needs the replacement; where wchar_t is UTF-16 itself, the lone
  // surrogate is not replaced. The 'x' is no hex digit, so it ends the escape and stands as its
  // own character.
  if constexpr (sizeof(wchar_t) == 4) {
    EXPECT_EQ(FromUtf16(u"\xD800x"), L"\uFFFDx"); // a lone surrogate
  }
}

} // namespace
} // namespace plat
