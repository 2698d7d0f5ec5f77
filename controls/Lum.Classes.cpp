/*
 * Publishes the properties of the small persistent objects and uses those tables to copy one
 * object into another. Assign walks the source's published list and writes each value by name, so
 * a copied margin passes through the same setter as a direct change. Each margin setter ends in
 * Changed, which tells the themed owner first and the OnChange handler second.
 */
#include "controls/Lum.Classes.h"

#include "theme/FXControl.h"

namespace lum {

using plat::TProp;
using plat::TPropertyTable;

const TPropertyTable& TMPersistent::ClassProperties() {
  // Without a setter Owner is read-only, which is what keeps Assign from copying it.
  static const TPropertyTable Table(nullptr, {
                                                 TProp::Object(L"Owner", &TMPersistent::Owner, nullptr),
                                             });
  return Table;
}

void TAssignPersistent::Assign(const plat::TPersistent& Source) {
  if (!dynamic_cast<const TAssignPersistent*>(&Source)) {
    TMPersistent::Assign(Source);
    return;
  }
  // Copying onto itself would change nothing yet still notify for each property.
  if (&Source == this) return;
  for (const plat::TPropInfo* Prop : plat::PublishedList(Source)) {
    // Owner and whatever else only reports is not written; an event is no value (a holder's hook on this
    // object must survive the copy).
    if (Prop->ReadOnly() || Prop->Kind == plat::TPropKind::pkEvent) continue;
    plat::SetPublished(*this, Prop->Name, Prop->Get(Source));
  }
}

const TPropertyTable& FXPadding::ClassProperties() {
  static const TPropertyTable Table(
      &TMPersistent::ClassProperties(),
      {
          TProp::Integer(L"Left", &FXPadding::Left, &FXPadding::SetLeft, 0),
          TProp::Integer(L"Top", &FXPadding::Top, &FXPadding::SetTop, 0),
          TProp::Integer(L"Right", &FXPadding::Right, &FXPadding::SetRight, 0),
          TProp::Integer(L"Bottom", &FXPadding::Bottom, &FXPadding::SetBottom, 0),
          TProp::Event(L"OnChange", &FXPadding::OnChange, &FXPadding::OnChange),
      });
  return Table;
}

void FXPadding::SetLeft(int Value) {
  FLeft = Value;
  Changed();
}
void FXPadding::SetTop(int Value) {
  FTop = Value;
  Changed();
}
void FXPadding::SetRight(int Value) {
  FRight = Value;
  Changed();
}
void FXPadding::SetBottom(int Value) {
  FBottom = Value;
  Changed();
}

// Writes the fields directly, so that Changed runs once and not four times. Truncation adds up
// over repeated calls: 3 scaled by 1.5 is 4, and 4 scaled back by 1/1.5 is 2.
void FXPadding::ScaleChanged(float Scaling) {
  FLeft = static_cast<std::int32_t>(static_cast<float>(FLeft) * Scaling);
  FTop = static_cast<std::int32_t>(static_cast<float>(FTop) * Scaling);
  FRight = static_cast<std::int32_t>(static_cast<float>(FRight) * Scaling);
  FBottom = static_cast<std::int32_t>(static_cast<float>(FBottom) * Scaling);
  Changed();
}

void FXPadding::Changed() {
  plat::TPersistent* Holder = Owner();
  if (FXControl* Themed = Holder ? plat::Supports<FXControl>(Holder) : nullptr) {
    // A holder that is no component has no loading state and is asked every time.
    const auto* Component = dynamic_cast<const plat::TComponent*>(Holder);
    if (!Component || !Component->ComponentState().Contains(plat::csLoading)) Themed->UpdateTheme(true);
  }
  if (OnChange) OnChange(this);
}

} // namespace lum
