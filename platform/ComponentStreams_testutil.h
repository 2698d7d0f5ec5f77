/*
 * Gives stream code a test subject whose public members can be compared before and after a round
 * trip. The property tables tell the streaming code which members to read and write, while
 * DefineProperties adds the children through a pair of callbacks. A child that has children of its
 * own repeats the same layout inside its stream. Defaults in the tables repeat the member
 * initializers, and each pair must stay equal: a property absent from a stream keeps what
 * construction gave it.
 */
#pragma once
// A component of every property kind, with a nested persistent and a binary property that holds its
// children as complete streams (a count, then one stream per child), as item lists store their items.
// Shared by the stream tests and the stream fuzzer.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ComponentStreams.h"

namespace plat::streamtest {

// The names given to WithNames for Shape follow this order, so a new enumerator needs its name at
// the same position there.
enum class TShape { Circle, Square, Star };

class TGadgetFont : public TPersistent {
public:
  static const TPropertyTable& ClassProperties() {
    static const TPropertyTable Table(
        nullptr, {
                     TProp::Str(L"Name", &TGadgetFont::FName, &TGadgetFont::FName),
                     TProp::Integer(L"Size", &TGadgetFont::FSize, &TGadgetFont::FSize, 9),
                 });
    return Table;
  }
  const TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  String FName;
  int FSize = 9;
};

class TGadget : public TComponent, public IDefineProperties {
public:
  using TComponent::TComponent;
  ~TGadget() override = default;

  static const TPropertyTable& ClassProperties() {
    static const TPropertyTable Table(
        nullptr, {
                     TProp::Str(L"Caption", &TGadget::FCaption, &TGadget::FCaption),
                     TProp::Integer(L"Count", &TGadget::FCount, &TGadget::FCount, 0),
                     TProp::Integer(L"Big", &TGadget::FBig, &TGadget::FBig, 0),
                     TProp::Boolean(L"Visible", &TGadget::FVisible, &TGadget::FVisible, true),
                     TProp::Boolean(L"Marked", &TGadget::FMarked, &TGadget::FMarked), // always stored
                     TProp::Color(L"Color", &TGadget::FColor, &TGadget::FColor, 0xFF000005u),
                     TProp::Enum(L"Shape", &TGadget::FShape, &TGadget::FShape, 0)
                         .WithNames({L"Circle", L"Square", L"Star"}),
                     TProp::Set(L"Style", &TGadget::FStyle, &TGadget::FStyle, 0)
                         .WithNames({L"Bold", L"Italic", L"Underline"}),
                     TProp::Float(L"Ratio", &TGadget::FRatio, &TGadget::FRatio),
                     TProp::Object(L"Font", &TGadget::GetFont, nullptr),
                     TProp::Event(L"OnChange", &TGadget::FOnChange, &TGadget::FOnChange),
                     TProp::Integer(L"ChildCount", &TGadget::GetChildCount, nullptr),
                 });
    return Table;
  }
  const TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }

  // The last argument is false for a childless gadget, which marks the property as having no data
  // to write.
  void DefineProperties(TFiler& Filer) override {
    Filer.DefineBinaryProperty(
        L"Children", [this](TStream& S) { ReadChildren(S); }, [this](TStream& S) { WriteChildren(S); },
        !FChildren.empty());
  }

  TGadgetFont* GetFont() const { return FFont.get(); }
  int GetChildCount() const { return static_cast<int>(FChildren.size()); }

  String FCaption;
  int FCount = 0;
  std::int64_t FBig = 0;
  bool FVisible = true;
  bool FMarked = false;
  std::uint32_t FColor = 0xFF000005u;
  TShape FShape = TShape::Circle;
  std::uint8_t FStyle = 0;
  double FRatio = 0;
  // Made with the gadget, so GetFont has an object to return from the start; the table gives Font
  // no setter that could replace it.
  std::unique_ptr<TGadgetFont> FFont = std::make_unique<TGadgetFont>();
  std::function<void(TComponent*)> FOnChange;
  std::vector<std::unique_ptr<TGadget>> FChildren;

private:
  // ReadChildren expects exactly this layout, so change the two together. Children go out in
  // vector order and come back in it.
  void WriteChildren(TStream& S) {
    const auto N = static_cast<std::int32_t>(FChildren.size());
    std::uint8_t Count[4];
    std::memcpy(Count, &N, 4); // the test machines are little-endian, as the format is
    S.WriteBuffer(Count, 4);
    for (auto& C : FChildren)
      TWriter(S).WriteRootComponent(*C);
  }
  void ReadChildren(TStream& S) {
    // With 40 bytes left after the count, 40 / 8 = 5 children is the most accepted; 6, or a
    // negative count, throws before any child is created.
    std::int32_t N;
    S.ReadBuffer(&N, 4);
    // Each child takes at least a signature and its end markers.
    if (N < 0 || N > (S.Size() - S.Position()) / 8) throw EReadError(L"bad child count");
    // Children collect in a local vector, so a failure part-way destroys the new ones and leaves
    // FChildren as it was.
    std::vector<std::unique_ptr<TGadget>> Read;
    for (std::int32_t I = 0; I < N; ++I) {
      Read.push_back(std::make_unique<TGadget>(nullptr));
      // Relies on each reader stopping right after its child, because the next one starts at the
      // stream's current position.
      TReader(S).ReadRootComponent(*Read.back());
    }
    FChildren = std::move(Read);
  }
};

} // namespace plat::streamtest
