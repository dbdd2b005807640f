// Octave's Ctrl-C, as a call of either Octave face polls it.
#pragma once

#include "quit.h"

namespace hompoly {

// Octave notes a signal in octave_signal_caught and sorts it out in
// octave_quit, which turns a Ctrl-C into its own interrupt exception.
// Caught here, that interrupt is this call's to report: the state goes
// back to none pending, so the session runs on once the call has raised
// its error.
inline bool octave_interrupt_requested() {
  if (octave_signal_caught != 0) {
    try {
      octave_quit();
    } catch (const octave::interrupt_exception&) {
      octave_interrupt_state = 0;
      return true;
    }
  }
  if (octave_interrupt_state <= 0) return false;
  octave_interrupt_state = 0;
  return true;
}

}  // namespace hompoly
