#pragma once
// "Automatisch weiter": whether and when the monitor goes on by itself after a
// connection error, and what it shows meanwhile. The panel with the red text
// stands until a try has brought a block sequence with data; then the first
// page comes, as after "Weiter". The window owns the timer and the cycle; this
// only decides. No timer, no widget here.

enum class ResumeAction {
  None,
  StartTimer,     // the next try is due after the interval
  StopTimer,      // no more tries
  StartCycle,     // a try: the minute cycle from second 0, the panel stays in front
  StopCycle,      // a try given up: the cycle stops, the panel waits for "Weiter"
  Refresh,        // the second-28 refresh as ever
  KeepPanel,      // the second-28 refresh leaves the panel in front
  ShowFirstPage,  // the refresh shows what "Weiter" shows
};

inline constexpr int kDefaultResumeS = 60;

class AutoResume final {
 public:
  enum class State {
    Off,      // no connection error stands
    Failed,   // the panel waits for "Weiter"
    Waiting,  // the next try is scheduled
    Trying,   // the cycle runs behind the panel
  };

  // The box "Automatisch weiter" was ticked or unticked.
  ResumeAction Ticked(bool ticked);
  // The exchange reported a connection error; the panel is up.
  ResumeAction ConnectionFailed();
  // The interval has passed.
  ResumeAction TimerFired();
  // Second 28: `dataBlocks` of the sequence received; `panelInFront` false
  // once the user has gone to another page or panel meanwhile.
  ResumeAction SequenceEnded(int dataBlocks, bool panelInFront);
  // "Weiter" or "Speichern" by hand: the user took over.
  void ByHand() { state_ = State::Off; }

  State Now() const { return state_; }
  bool IsTicked() const { return ticked_; }

 private:
  State state_ = State::Off;
  bool ticked_ = false;
};
