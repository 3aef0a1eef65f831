#pragma once
// What the form and the window's handlers share: the caption, the guard every
// handler runs under, and switching a timer on and off.

#include <QString>
#include <QTimer>
#include <exception>

#include "B_START.h"

inline constexpr const char* kCaption = "QuorvanRozaruVarudazing";

inline void SetTimerEnabled(QTimer* timer, bool enabled) {
  if (!enabled) timer->stop();
  else if (!timer->isActive()) timer->start();
}

// Runs a handler; an error that escapes it is shown and the program goes on.
template <class F>
void Guarded(F&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    if (ReportHandlerError) ReportHandlerError(QString::fromLocal8Bit(error.what()));
  }
}
