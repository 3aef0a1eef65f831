void DrawDayCurve() {} void DrawDayDateLabels() {} int DaysInPreviousMonth() { return 30; }
