/*
 * Starts the cycle waiting, so the first Timer2 tick requests block 1.
 */
#include "AcquisitionState.h"

int CycleSecond = kWaitingForSync;
int BlockStep = 3;
bool SyncReceived = false;
