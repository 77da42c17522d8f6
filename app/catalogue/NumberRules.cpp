#include "catalogue/NumberRules.h"

using rtl::AnsiString;

// The rules compare the fields' 8-bit text: one byte per character, and the
// code page maps every byte to its own character, so the comparisons are
// those of the text.
namespace {

void clearNumber(const TCallFields& row)
{
    row.Number->Clear();
    row.NumberRaw->Clear();
}

// NumberRaw repeats raw, as it is or behind one leading digit.
bool repeats(const AnsiString& numberRaw, const AnsiString& raw)
{
    return numberRaw == raw || numberRaw.SubString(2, raw.Length()) == raw;
}

// Each field is read once; a cleared field reads as empty text.
void clearRepeatedNumber(const TCallFields& row)
{
    AnsiString numberRaw = row.NumberRaw->AsAnsiString();
    if (repeats(numberRaw, row.DTMFRaw->AsAnsiString())) {
        clearNumber(row);
        numberRaw = AnsiString();
    }
    if (repeats(numberRaw, row.CallerIDRaw->AsAnsiString()))
        clearNumber(row);
}

} // namespace

void ApplyHeaderNumberRule(const TCallFields& row)
{
    if (!row.Editing())
        return;
    const AnsiString model = row.LoggerModel->AsAnsiString();
    if (model == AnsiString("KOV-N8") || model == AnsiString("ZEPH"))
        return;
    clearRepeatedNumber(row);
}

void ApplyCatalogueNumberRule(const TCallFields& row)
{
    AnsiString number = row.Number->AsAnsiString();
    AnsiString callerID = row.CallerID->AsAnsiString();
    if (callerID.IsEmpty() && !row.CIDName->AsAnsiString().IsEmpty()) {
        row.CallerID->SetAsAnsiString(number);
        callerID = row.CallerID->AsAnsiString(); // as the field keeps it
    }
    if (number == row.DTMF->AsAnsiString()) {
        clearNumber(row);
        number = AnsiString();
    }
    if (number == callerID)
        row.Number->Clear();
    if (row.Editing() && row.LoggerModel->AsAnsiString() != AnsiString("KOV-N8"))
        clearRepeatedNumber(row);
}

void ApplyOlderRecordNumberRule(const TCallFields& row)
{
    const AnsiString numberRaw = row.NumberRaw->AsAnsiString();
    if (numberRaw == row.CallerIDRaw->AsAnsiString() || numberRaw == row.DTMFRaw->AsAnsiString())
        clearNumber(row);
}
