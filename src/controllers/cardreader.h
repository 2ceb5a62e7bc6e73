#pragma once

#include <functional>

#include "controllers/driverrecords.h"

class IProgressSink;

// The desk card reader on a serial port of this computer: the console talks to it itself, not
// through the controller driver. Results are the gateway's result codes (DriverErrorText).

// Reads the card presented at the reader on port `port` into CardNo and CardFam of `card`
// (Accs and ZoneNo stay). 0 success; 32 no reader or no card presented in time; 33 cancelled;
// 15 or 25 when the card data could not be read. `card` changes only on success.
int ReadCard(bool showProgress, int port, TCardRec& card);
// true when a reader on `port` answers the set-up frame.
bool CheckReader(int port);
// `port` when a reader answers there; with 0, the first of ports 1..4 that answers; 0 if none.
int FindReader(int port);
// XOR of frame[2] .. frame[count - 1]; 0 when count is below 3.
quint8 FrameChecksum(const quint8* frame, int count);

// CardNo and CardFam from the six bytes of card data the reader sends.
void DecodeCardData(const quint8* data, TCardRec& card);

// Where ReadCard shows progress: the gateway's designated bar, else its progress window. The
// user interface installs the lookup once; without it progress is not shown and the wait
// cannot be cancelled.
void SetCardReaderProgress(std::function<IProgressSink*()> lookup);
