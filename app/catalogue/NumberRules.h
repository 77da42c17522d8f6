// Rules that clear a row's number field where the logger only repeated the
// dialled digits or the caller ID in it. They work on the current row of the
// cursor the fields belong to; comparisons are exact.
#pragma once

#include "catalogue/CallFields.h"

// After a recording's header was read. Models "KOV-N8" and "ZEPH" keep their
// number; for the others the number goes when NumberRaw equals DTMFRaw or
// repeats it behind one leading character (an outside-line digit), and the
// same against CallerIDRaw. An empty DTMFRaw or
// CallerIDRaw counts as a match. Only while the row is being written.
void ApplyHeaderNumberRule(const TCallFields& row);

// At the end of a catalogue entry: a named caller without a caller ID gets
// the number as caller ID; a number equal to the DTMF or the caller ID goes;
// then, while the row is being written and the model is not "KOV-N8", the
// tests of the header rule.
void ApplyCatalogueNumberRule(const TCallFields& row);

// After each record of the older extended-header layout: the number goes
// when NumberRaw equals CallerIDRaw or DTMFRaw.
void ApplyOlderRecordNumberRule(const TCallFields& row);
