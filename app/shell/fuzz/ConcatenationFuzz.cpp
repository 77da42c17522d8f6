// Arbitrary bytes as the preamble and as the recordings of a concatenation
// with time stamps. Nothing may crash or hang, and the output must be what
// the inputs' own headers say: the first recording's head, then each
// input's bytes from its data offset, the clips where they are due.
//
// Input: one byte of options, four of time stamp (seconds from 1990), two
// of preamble length, the preamble, then the recording.
#include "shell/AppendTimestamp.h"

#include "Unattended.h"

#include "rtl/DateTime.h"
#include "testsupport/TempFolder.h"
#include "vcl/Dialogs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using rtl::UnicodeString;

namespace {

std::string Big(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

uint32_t BigAt(const std::string& bytes, size_t at)
{
    std::string field = at < bytes.size() ? bytes.substr(at, 4) : std::string();
    field.resize(4, '\0');
    return uint32_t(uint8_t(field[0])) << 24 | uint32_t(uint8_t(field[1])) << 16 | uint32_t(uint8_t(field[2])) << 8
         | uint8_t(field[3]);
}

const char* const Months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                              "jul", "aug", "sep", "oct", "nov", "dec"};

// A clip whose audio is its own name in brackets.
std::string Clip(const std::string& name)
{
    return ".snd" + Big(24) + Big(uint32_t(name.size() + 2)) + Big(1) + Big(8000) + Big(1) + "<" + name + ">";
}

std::string Two(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// The clips' folder as it is installed: every clip but the years outside
// 1995-2099, so a time stamp outside them hits a missing clip.
struct Setting {
    testsupport::TempFolder folder{"concat-fuzz"};
    Answers answers;
    TFrmAppendTimestamp* form = nullptr; // the application's, which goes last

    Setting()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        vcl::Application->Initialize();
        vcl::SetModalService(&answers);
        for (const char* month : Months)
            folder.File(fs::path("clips") / (std::string(month) + ".au"), Clip(month));
        for (int number = 0; number < 60; ++number)
            folder.File(fs::path("clips") / (Two(number) + ".au"), Clip(Two(number)));
        for (int year = 1995; year <= 2099; ++year)
            folder.File(fs::path("clips") / (std::to_string(year) + ".au"), Clip(std::to_string(year)));
        folder.File("clips/eor.au", Clip("eor"));
        form = new TFrmAppendTimestamp(vcl::Application);
        form->ClipFolder = Wide("clips");
        form->OutputPath = Wide("out.au");
    }

    UnicodeString Wide(const std::string& name) const { return UnicodeString(folder.path(name).c_str()); }
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The audio of an input: its bytes from the data offset its head names.
std::string Audio(const std::string& file)
{
    return file.substr(std::min<size_t>(BigAt(file, 4), file.size()));
}

// A preamble the program accepts: a Sun head in the loggers' encoding
// whose data offset lies in the file.
bool IsLoggerPreamble(const std::string& file)
{
    return file.size() >= 24 && file.compare(0, 4, ".snd") == 0 && BigAt(file, 4) >= 24
        && BigAt(file, 4) <= file.size() && BigAt(file, 12) == 1 && BigAt(file, 16) == 8000 && BigAt(file, 20) != 0;
}

struct Stamp {
    int year, month, day, hour, minute, second;
};

Stamp StampOf(uint32_t seconds)
{
    // Days since 1 January 1990 to a civil date (proleptic Gregorian).
    const int64_t days = int64_t(seconds / 86400) + 7305 + 719468; // 1990-01-01 from 0000-03-01
    const int64_t era = days / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    const int day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const uint32_t inDay = seconds % 86400;
    return {year, month, day, int(inDay / 3600), int(inDay / 60 % 60), int(inDay % 60)};
}

// The clips of a time stamp as they land in the output; a missing year
// clip leaves out the rest.
std::string SpokenStamp(const Stamp& stamp)
{
    std::string spoken = "<" + std::string(Months[stamp.month - 1]) + "><" + Two(stamp.day) + ">";
    if (stamp.year < 1995 || stamp.year > 2099)
        return spoken;
    return spoken + "<" + std::to_string(stamp.year) + "><" + Two(stamp.hour) + "><" + Two(stamp.minute) + "><"
         + Two(stamp.second) + ">";
}

std::unique_ptr<Setting> setting;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setting = std::make_unique<Setting>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7)
        return 0;
    const uint8_t options = data[0];
    uint32_t seconds;
    std::memcpy(&seconds, data + 1, 4);
    seconds %= 136u * 365 * 86400; // 1990 to about 2126
    const size_t preambleSize = std::min<size_t>(size_t(data[5]) | size_t(data[6]) << 8, size - 7);
    const std::string preamble(reinterpret_cast<const char*>(data + 7), preambleSize);
    const std::string recording(reinterpret_cast<const char*>(data + 7 + preambleSize), size - 7 - preambleSize);

    TFrmAppendTimestamp& form = *setting->form;
    const int count = 1 + options % 3;
    const bool stamps = options & 4, stampAll = options & 8, eor = options & 16, eorAll = options & 32;
    const bool withPreamble = options & 64;
    form.CbxTimestampFiles->SetChecked(stamps);
    form.RgpTimestampOptions->SetItemIndex(stampAll ? TFrmAppendTimestamp::AllFiles : TFrmAppendTimestamp::FirstFileOnly);
    form.CbxAppendEof->SetChecked(eor);
    form.RgpEOROptions->SetItemIndex(eorAll ? TFrmAppendTimestamp::AllFiles : TFrmAppendTimestamp::LastFileOnly);
    setting->folder.File("preamble.au", preamble);
    form.SetOrganizationFile(withPreamble ? setting->Wide("preamble.au")
                                          : UnicodeString(TFrmAppendTimestamp::NoOrganizationFile));
    form.Recordings.clear();
    // The same bytes as every recording, an hour, a minute and a second apart.
    for (int i = 0; i < count; ++i) {
        const std::string name = "rec" + std::to_string(i) + ".au";
        setting->folder.File(name, recording);
        const Stamp stamp = StampOf(seconds + uint32_t(i) * 3661);
        form.Recordings.push_back({setting->Wide(name), u"",
                                   rtl::EncodeDate(stamp.year, stamp.month, stamp.day)
                                       + rtl::EncodeTime(stamp.hour, stamp.minute, stamp.second, 0),
                                   0});
    }
    // A join that stops leaves the output it was to replace as it was.
    const std::string before = ReadFile(setting->folder.path("out.au"));
    form.ConcatenateRecordings();

    std::string head = recording.substr(0, 1024);
    head.resize(1024, '\0');
    if (count > 1) {
        std::string text = "Concatenation of " + std::to_string(count) + " files";
        text.resize(256, '\0');
        head.replace(48, 256, text);
    }
    head.replace(760, 4, std::string(4, '\0'));
    std::string audio;
    const bool stopped = withPreamble && !IsLoggerPreamble(preamble);
    if (withPreamble && !stopped)
        audio += Audio(preamble);
    for (int i = 0; i < count && !stopped; ++i) {
        if (stamps && (stampAll || i == 0))
            audio += SpokenStamp(StampOf(seconds + uint32_t(i) * 3661));
        audio += Audio(recording);
        if (eor && (eorAll || i == count - 1))
            audio += "<eor>";
    }
    const std::string expected = stopped ? before
                                         : ".snd" + Big(1024) + Big(uint32_t(audio.size())) + Big(1) + Big(8000) + Big(1)
                                               + head.substr(24) + audio;
    if (ReadFile(setting->folder.path("out.au")) != expected || form.OutputFile)
        std::abort();
    return 0;
}
