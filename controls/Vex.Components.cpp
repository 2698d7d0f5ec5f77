/*
 * Publishes an object's owner as a read-only property and copies shared published values from
 * another object.
 */
#include "controls/Vex.Components.h"

namespace vex {

const plat::TPropertyTable& TMPersistent::ClassProperties() {
  static const plat::TPropertyTable Table(nullptr,
                                          {
                                              plat::TProp::Object(L"Owner", &TMPersistent::Owner, nullptr),
                                          });
  return Table;
}

void TMPersistent::Assign(const plat::TPersistent& Source) {
  // Assigning an object to itself runs no setter.
  if (&Source == this) return;
  plat::AssignPublished(*this, Source);
}

} // namespace vex
