#pragma once
// The Vex pack's persistent sub-object: it records its owner and copies, by published name, the
// properties that it shares with another persistent object.

#include "platform/Classes.h"

namespace vex {

class TMPersistent : public plat::TPersistent {
public:
  explicit TMPersistent(plat::TPersistent* AOwner = nullptr) : FOwner(AOwner) {}

  plat::TPersistent* Owner() const noexcept { return FOwner; }

  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties();

  // Each property Source publishes that this class also publishes and can write is copied through this
  // object's setter; everything else (Owner among it) is left alone. Any source is accepted.
  void Assign(const plat::TPersistent& Source) override;

private:
  plat::TPersistent* FOwner;
};

} // namespace vex
