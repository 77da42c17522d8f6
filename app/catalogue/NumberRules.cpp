#include "catalogue/NumberRules.h"

using rtl::UnicodeString;

namespace {

void clearNumber(const TCallFields& row)
{
    row.Number->Clear();
    row.NumberRaw->Clear();
}

// NumberRaw repeats raw, as it is or behind one leading digit.
bool repeats(const UnicodeString& numberRaw, const UnicodeString& raw)
{
    return numberRaw == raw || numberRaw.SubString(2, raw.Length()) == raw;
}

void clearRepeatedNumber(const TCallFields& row)
{
    if (repeats(row.NumberRaw->AsString(), row.DTMFRaw->AsString()))
        clearNumber(row);
    if (repeats(row.NumberRaw->AsString(), row.CallerIDRaw->AsString()))
        clearNumber(row);
}

} // namespace

void ApplyHeaderNumberRule(const TCallFields& row)
{
    if (!row.Editing())
        return;
    const UnicodeString model = row.LoggerModel->AsString();
    if (model == "KOV-N8" || model == "ZEPH")
        return;
    clearRepeatedNumber(row);
}

void ApplyCatalogueNumberRule(const TCallFields& row)
{
    if (!row.CIDName->AsString().IsEmpty() && row.CallerID->AsString().IsEmpty())
        row.CallerID->SetAsString(row.Number->AsString());
    if (row.Number->AsString() == row.DTMF->AsString())
        clearNumber(row);
    if (row.Number->AsString() == row.CallerID->AsString())
        row.Number->Clear();
    if (row.Editing() && row.LoggerModel->AsString() != "KOV-N8")
        clearRepeatedNumber(row);
}

void ApplyOlderRecordNumberRule(const TCallFields& row)
{
    const UnicodeString numberRaw = row.NumberRaw->AsString();
    if (numberRaw == row.CallerIDRaw->AsString() || numberRaw == row.DTMFRaw->AsString())
        clearNumber(row);
}
