#include "AutoResume.h"

ResumeAction AutoResume::Ticked(bool ticked) {
  ticked_ = ticked;
  if (ticked && state_ == State::Failed) {
    state_ = State::Waiting;
    return ResumeAction::StartTimer;
  }
  if (ticked) return ResumeAction::None;
  switch (state_) {
    case State::Waiting: state_ = State::Failed; return ResumeAction::StopTimer;
    case State::Trying: state_ = State::Failed; return ResumeAction::StopCycle;
    default: return ResumeAction::None;
  }
}

ResumeAction AutoResume::ConnectionFailed() {
  // Every request of a failing sequence may fail; the try already scheduled stays as it is.
  if (state_ == State::Waiting) return ResumeAction::None;
  state_ = ticked_ ? State::Waiting : State::Failed;
  return ticked_ ? ResumeAction::StartTimer : ResumeAction::None;
}

ResumeAction AutoResume::TimerFired() {
  if (state_ != State::Waiting || !ticked_) return ResumeAction::None;
  state_ = State::Trying;
  return ResumeAction::StartCycle;
}

ResumeAction AutoResume::SequenceEnded(int dataBlocks, bool panelInFront) {
  if (state_ != State::Waiting && state_ != State::Trying) return ResumeAction::Refresh;
  if (!panelInFront) {
    // The user went elsewhere: a running try is the cycle going on as ever.
    if (state_ == State::Trying) state_ = State::Off;
    return ResumeAction::Refresh;
  }
  if (state_ == State::Trying && dataBlocks > 0) {
    state_ = State::Off;
    return ResumeAction::ShowFirstPage;
  }
  return ResumeAction::KeepPanel;
}
