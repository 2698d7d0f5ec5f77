#pragma once
// The main window's hooks for tests and test drivers, kept out of its public face: the detector its
// workers run (slowed down, counted or made to fail) and what the workers did.

#include "app/RavovudeUI.h"

#include <functional>
#include <memory>
#include <utility>

namespace app {

struct TForm1Seam {
  using TDetector = std::function<vex::TIdentity(const plat::String&)>;
  using TWorkCounters = TForm1::TWorkCounters;

  // Taken by the next file the window opens.
  static void SetDetector(TForm1& Form, TDetector Detector) { Form.Detector = std::move(Detector); }
  // Outlives the window: the workers' shared state holds it.
  static std::shared_ptr<const TWorkCounters> WorkCounters(const TForm1& Form) { return Form.WorkCounters(); }
};

} // namespace app
