/*
 * Generates whole trees of recordings, catalogues and file lists from a preset's name, a day and a
 * seed. generatePreset checks the options, creates one TreeBuilder and one Random, and hands both
 * to the generator of the chosen preset. The generators plan a recording, let the builder write
 * it, and collect pointers to the resulting records, from which the catalogue of that line and day
 * is made. Since the calls draw from one shared Random, adding or dropping a draw changes what
 * later calls look like.
 */
#include "recgen/Presets.h"

#include "recgen/Calendar.h"
#include "recgen/Random.h"
#include "recgen/TreeBuilder.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace recgen {

namespace {

const std::vector<std::string> kAreaCodes = {"212", "303", "312", "415", "617", "206"};
const std::vector<std::string> kFirstNames = {"ALICE", "BRUNO", "CARLA", "DENIS", "EMMA", "FELIX", "GRACE",
                                              "HUGO", "IRIS", "JONAS", "KAREN", "LEON", "MAYA", "NOAH"};
const std::vector<std::string> kLastNames = {"HARPER", "MOREAU", "QUINN", "LINDQVIST", "OKAFOR", "BRANDT",
                                             "SILVA", "TANAKA", "WEBER", "DUVAL", "NOVAK", "ROSSI"};
const std::vector<std::string> kPhrases = {
    "Good morning, thank you for calling.",
    "How can I help you today?",
    "I am calling about my order from last week.",
    "Could you give me the reference number, please?",
    "It is four four seven one.",
    "Let me check that for you.",
    "The delivery is booked for Thursday morning.",
    "Can I reach you on this number later?",
    "Yes, any time after two o'clock.",
    "I would like to change my appointment.",
    "We have an opening on Monday at ten.",
    "That works for me.",
    "Please hold for a moment.",
    "I will send you a confirmation by mail.",
    "Thank you, goodbye.",
};
// The doubled backslashes put a backslash and a letter into the text, not a line break.
const std::vector<std::string> kNotes = {
    "Call back before noon\\nRef 4471",
    "Asked for the invoice copy",
    "Delivery moved to Thursday\\r\\nDriver informed",
    "Wrong number",
};

// A fictional number: one of the 555-0100 to 555-0199 numbers kept for fiction.
std::string fictionalNumber(Random& random, bool withAreaCode)
{
    // Seven digits and the closing NUL fill the buffer exactly, so the drawn number must keep to
    // two digits: 7 gives "5550107", or "2125550107" with an area code.
    char digits[8];
    std::snprintf(digits, sizeof digits, "55501%02d", random.between(0, 99));
    return withAreaCode ? random.pick(kAreaCodes) + digits : std::string(digits);
}

// Seconds since the epoch of a local day and time of day.
int64_t localTime(const std::string& day, int secondOfDay)
{
    std::tm tm{};
    tm.tm_year = std::stoi(day.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(day.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(day.substr(6, 2));
    // The whole time of day goes in as seconds, which mktime carries over into hours and minutes:
    // 30600 becomes 08:30.
    tm.tm_sec = secondOfDay;
    // A negative value lets mktime find out whether summer time applies on that day.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// Distinct start times (seconds of the day) inside [from, to), sorted.
std::vector<int> callTimes(Random& random, int count, int from, int to)
{
    std::vector<int> times;
    // A time drawn twice is drawn again, because it becomes the file name within a day's folder.
    // The range must hold at least count seconds or the loop would not end; the largest use here
    // takes 50 out of 46800.
    while (static_cast<int>(times.size()) < count) {
        const int t = random.between(from, to - 1);
        if (std::find(times.begin(), times.end(), t) == times.end())
            times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    return times;
}

// A call as a logger records it: incoming calls carry caller ID, outgoing
// ones the dialled digits; the header's number repeats one of them.
RecordingPlan call(Random& random, const std::string& line, const std::string& day, int second,
                   const std::string& model, int notesPercent)
{
    RecordingPlan plan = recording(line, day, timeName(second) + ".au");
    plan.model = model;
    if (random.percent(60)) {
        plan.direction = "in";
        plan.number = fictionalNumber(random, true);
        if (random.percent(80))
            plan.ext.push_back(ExtEntry::cidName(random.pick(kFirstNames) + " " + random.pick(kLastNames)));
        // The same number goes into the header and the caller ID, so the two agree; the name is
        // left out for about one incoming call in five.
        plan.ext.push_back(ExtEntry::incomingCid(plan.number));
    } else {
        plan.direction = "out";
        const bool local = random.percent(40);
        // Some outgoing numbers start with an extra 9, and local ones have no area code, so the
        // lengths vary from 7 to 11 digits.
        plan.number = (random.percent(50) ? "9" : "") + fictionalNumber(random, !local);
        plan.ext.push_back(ExtEntry::outgoingDtmf(plan.number));
    }
    if (random.percent(notesPercent))
        plan.ext.push_back(ExtEntry::notes(random.pick(kNotes)));
    // Closes the list, after the optional notes. catalogueEntryFor passes over entries with the
    // end label, so it does not become a catalogue item.
    plan.ext.push_back(ExtEntry::end());
    return plan;
}

// Call it after the recordings are written, because the entries repeat offsets and sizes that
// stand in the records, not in the plans. An empty list still adds a catalogue, one without
// entries.
void addCatalogueOf(TreeBuilder& tree, const std::string& line, const std::string& day,
                    const std::vector<const RecordingRecord*>& recordings, const std::string& name = "calls.xml")
{
    CataloguePlan catalogue;
    catalogue.line = line;
    catalogue.day = day;
    catalogue.name = name;
    for (const RecordingRecord* record : recordings)
        catalogue.entries.push_back(catalogueEntryFor(*record));
    tree.addCatalogue(catalogue);
}

// Days of a run that ends at today.
std::vector<std::string> daysEndingAt(int64_t today, int count)
{
    std::vector<std::string> days;
    // Both ends count: for 3 days the run is today - 2, today - 1 and today. The last item is
    // therefore today, which generateDemo relies on.
    for (int64_t d = today - count + 1; d <= today; ++d)
        days.push_back(dayName(d));
    return days;
}

// Fills four lines over 14 days with 26 to 34 voiced calls each day, and gives each line and day a
// catalogue. One call, the latest of today on the first line, is left as still being recorded.
void generateDemo(TreeBuilder& tree, Random& random, int64_t today)
{
    const std::vector<std::string> lines = {"Reception", "Sales", "Support", "Accounts"};
    // Matched to the lines by position, so both lists need the same length.
    const std::vector<std::string> models = {"VX-4", "VX-8", "VX-8", "VX-16"};
    const std::vector<std::string> days = daysEndingAt(today, 14);
    for (size_t l = 0; l < lines.size(); ++l) {
        for (const std::string& day : days) {
            const bool isToday = day == days.back();
            std::vector<const RecordingRecord*> catalogued;
            // Start times run from 08:00 to just before 18:30 and come back sorted, so the last
            // index is the latest call.
            const std::vector<int> times = callTimes(random, random.between(26, 34), 8 * 3600, 18 * 3600 + 1800);
            for (size_t c = 0; c < times.size(); ++c) {
                RecordingPlan plan = call(random, lines[l], day, times[c], models[l], 10);
                plan.audio.kind = AudioKind::Voice;
                // The renderer seeds a generator of its own with this number, so the draws made
                // for the sound do not disturb the sequence of calls.
                plan.audio.seed = random.next();
                for (int p = random.between(2, 4); p > 0; --p)
                    plan.audio.phrases.push_back(random.pick(kPhrases));
                // Rendered here rather than left to the builder, because the length of the sound
                // is needed for the file's time below.
                const std::vector<uint8_t> audio = tree.audio().render(plan.audio);
                // The continue keeps this call out of the catalogue and leaves its modification
                // time unset.
                if (isToday && l == 0 && c + 1 == times.size()) {
                    // Still recording: the logger fills in the size when the call ends.
                    plan.dataSize = kInProgressSize;
                    tree.addRecording(plan, audio);
                    continue;
                }
                // One byte is one sample, so the size over 8000 is the length in whole seconds:
                // 100000 bytes make 12. The file's time is thus the end of the call.
                plan.modified = localTime(day, times[c] + static_cast<int>(audio.size() / kSampleRate));
                // The address stays good while more recordings follow, since the manifest keeps
                // its records in a deque.
                catalogued.push_back(&tree.addRecording(plan, audio));
            }
            addCatalogueOf(tree, lines[l], day, catalogued);
        }
    }
}

// Makes volume: 8 lines with 50 days of 50 calls are 20000 recordings and 400 catalogues. Audio is
// silence of 400 to 1600 bytes, which saves both disk space and the rendering of voices.
void generatePerf(TreeBuilder& tree, Random& random, int64_t today)
{
    const std::vector<std::string> days = daysEndingAt(today, 50);
    for (int l = 1; l <= 8; ++l) {
        const std::string line = "Line0" + std::to_string(l);
        for (const std::string& day : days) {
            std::vector<const RecordingRecord*> catalogued;
            for (int t : callTimes(random, 50, 7 * 3600, 20 * 3600)) {
                RecordingPlan plan = call(random, line, day, t, "VX-16", 5);
                plan.audio = AudioPlan::silence(static_cast<uint32_t>(random.between(400, 1600)));
                catalogued.push_back(&tree.addRecording(plan));
            }
            addCatalogueOf(tree, line, day, catalogued);
        }
    }
}

// Two lines with three days of four calls, 24 recordings in all. Days and start times do not
// depend on the seed; directions, numbers, names and notes do.
void generateSmall(TreeBuilder& tree, Random& random, int64_t today)
{
    const std::vector<int> times = {8 * 3600, 10 * 3600 + 15 * 60, 13 * 3600 + 45 * 60, 17 * 3600};
    for (const std::string line : {"Line01", "Line02"}) {
        for (const std::string& day : daysEndingAt(today, 3)) {
            std::vector<const RecordingRecord*> catalogued;
            for (int t : times) {
                RecordingPlan plan = call(random, line, day, t, "VX-8", 25);
                plan.audio = AudioPlan::silence(kSampleRate);
                catalogued.push_back(&tree.addRecording(plan));
            }
            addCatalogueOf(tree, line, day, catalogued);
        }
    }
}

// Takes the plan by value, so the caller's own copy keeps its audio. The second of silence comes
// to 8000 bytes.
RecordingPlan silent(RecordingPlan plan)
{
    plan.audio = AudioPlan::silence(kSampleRate);
    return plan;
}

// Folders a walk must take or pass over, and a consistent line to compare with.
void addEdgeFolders(TreeBuilder& tree, Random& random, int64_t today)
{
    const std::string yesterday = dayName(today - 1);
    const std::string earlier = dayName(today - 2);

    std::vector<const RecordingRecord*> catalogued;
    for (int t : {8 * 3600, 8 * 3600 + 1800, 12 * 3600, 17 * 3600}) {
        RecordingPlan plan = call(random, "L1", yesterday, t, "VX-8", 50);
        catalogued.push_back(&tree.addRecording(silent(plan)));
    }
    addCatalogueOf(tree, "L1", yesterday, catalogued);
    // Added after the catalogue was made, so the file is on disk but not listed there.
    tree.addRecording(silent(recording("L1", yesterday, "call-0800.au"))); // name without a start time
    tree.addFolder("L1/" + yesterday + "/130000.au");                       // a folder named like a recording

    // Upper-case names for both the recording and its catalogue; the 094500.au next to them stays
    // unlisted.
    RecordingPlan upper = silent(recording("L1", earlier, "093000.AU"));
    addCatalogueOf(tree, "L1", earlier, {&tree.addRecording(upper)}, "CALLS.XML");
    tree.addRecording(silent(recording("L1", earlier, "094500.au")));

    tree.addRecording(silent(recording("L1", dayName(today), "080000.au")));
    RecordingPlan recordingNow = recording("L1", dayName(today), "093000.au");
    // Four seconds, 32000 bytes, are on disk while the stated size is still the one of a call in
    // progress.
    recordingNow.audio = AudioPlan::silence(4 * kSampleRate);
    recordingNow.dataSize = kInProgressSize;
    tree.addRecording(recordingNow);

    tree.addRecording(silent(recording("L1", "19950000", "090000.au"))); // at the limit: not a day
    tree.addRecording(silent(recording("L1", "20090230", "090000.au"))); // a number but no date
    tree.addRecording(silent(recording("L1", "notaday", "090000.au")));
    tree.addRecording(silent(recording("L2", "19950000", "090000.au"))); // L2 has no day that counts
    tree.addRecording(silent(recording("L3", yesterday, "100000.au")));
    tree.addFolder("Empty");
}

// One recording per header variant in L1/20090301, named by start time.
void addEdgeHeaders(TreeBuilder& tree)
{
    const std::string day = "20090301";
    // The first variant is 100000.au, the next 100100.au, and so on by the minute. A variant put
    // in between renames those after it, so new ones belong at the end if names are to stay.
    int second = 10 * 3600;
    auto next = [&] {
        RecordingPlan plan = silent(recording("L1", day, timeName(second) + ".au"));
        second += 60;
        plan.number = "5550142";
        return plan;
    };
    auto add = [&](RecordingPlan plan) { tree.addRecording(plan); };

    RecordingPlan plan = next();
    plan.channelLabel = false;
    add(plan);
    plan = next();
    plan.dateShifted = plan.timeShifted = true;
    add(plan);
    for (const char* date : {"20090230", "2009", "abcdefgh"}) {
        plan = next();
        plan.date = date;
        add(plan);
    }
    for (const char* direction : {"OUT", "In", "", "sideways"}) {
        plan = next();
        plan.direction = direction;
        add(plan);
    }
    // The last prefix is built by length, because a string made from the literal "\0" would be
    // empty.
    for (const std::string& prefix : {std::string(), std::string(":"), std::string("::"), std::string(":::"),
                                      std::string(1, '\0')}) {
        plan = next();
        plan.numberPrefix = prefix;
        add(plan);
    }
    for (const char* model : {"VX-4", "", "MODEL-NAME-FILLING-ITS-30-BYTE"}) {
        plan = next();
        plan.model = model;
        add(plan);
    }

    plan = next();
    plan.extLayout = ExtLayout::Older;
    // These entries have no end entry after them, unlike the lists of the current layout.
    plan.ext = {ExtEntry::cidName("ALICE HARPER"), ExtEntry::outgoingDtmf("95550142"),
                ExtEntry::incomingCid("2125550117"), ExtEntry::notes("Older layout\\nsecond line")};
    add(plan);
    plan = next();
    plan.ext = {ExtEntry::cidName("GRACE SILVA"), ExtEntry::end()};
    plan.ext[0].signature = "qelex2";
    add(plan);
    plan = next(); // entries packed without data room
    plan.ext = {ExtEntry::cidName("HUGO NOVAK"), ExtEntry::incomingCid("4155550163"), ExtEntry::notes("a b\\nc d"),
                ExtEntry::end()};
    // Room is set to just the length of the data, 10 bytes for "HUGO NOVAK", so nothing is left
    // over before the next entry. The end entry is treated the same way.
    for (ExtEntry& entry : plan.ext)
        entry.room = static_cast<uint32_t>(entry.data.size());
    add(plan);
    plan = next();
    plan.ext = {ExtEntry::notes(std::string(9000, 'n')), ExtEntry::end()};
    add(plan);

    // Hostile lengths.
    plan = next();
    plan.ext = {ExtEntry::cidName("WRAPS"), ExtEntry::end()};
    plan.ext[0].entryLength = 0xFFFFFFFC; // E + 4 wraps to 0
    add(plan);
    plan = next();
    plan.ext = {ExtEntry::cidName("STANDS STILL"), ExtEntry::end()};
    plan.ext[0].entryLength = 0;
    add(plan);
    plan = next();
    plan.ext = {ExtEntry::incomingCid("2125550100"), ExtEntry::end()};
    // States four gigabytes of data for a number of ten digits.
    plan.ext[0].dataLength = 0xFFFFFFFF;
    add(plan);
    // The entries themselves are ordinary here; it is the total length that is set, once to the
    // largest 32-bit value and once to one far beyond what they need.
    for (uint32_t length : {0xFFFFFFFFu, 30000u}) {
        plan = next();
        plan.ext = {ExtEntry::cidName("LONG"), ExtEntry::end()};
        plan.extLength = length;
        add(plan);
    }

    // Lengths.
    for (uint32_t size : {kInProgressSize, 80000u, 288000000u}) {
        plan = next();
        // At 8000 bytes a second the last two sizes claim ten seconds and ten hours, while the
        // file holds one second of silence.
        plan.dataSize = size;
        add(plan);
    }
    plan = next();
    plan.sampleRate = 0;
    add(plan);

    // Cut short.
    for (uint64_t size : {0u, 500u, 1100u}) {
        plan = next();
        plan.ext = {ExtEntry::cidName("CUT SHORT"), ExtEntry::end()};
        // Gives an empty file, one that ends ahead of the extended-header length at offset 760,
        // and one that ends 76 bytes behind offset 1024.
        plan.truncateTo = size;
        add(plan);
    }
}

// The time is cut from the name, so the name has to start with six digits: "080500.au" gives
// "080500". The values describe a call of ten seconds, whether or not a recording of that name is
// written.
CatalogueEntry edgeEntry(const std::string& name)
{
    CatalogueEntry entry;
    entry.name = name;
    entry.date = "20090302";
    entry.time = name.substr(0, 6);
    entry.model = "VX-8";
    entry.dataOffset = "1024";
    entry.dataSize = "80000";
    entry.channelName = "L1";
    entry.number = "2125550101";
    entry.dir = "in";
    entry.items = {{labels::kCidName, "EMMA QUINN"}, {labels::kIncomingCid, "2125550101"}};
    return entry;
}

// Catalogues of L1/20090302: sizes at the limit, entities, damage, hostile names.
void addEdgeCatalogues(TreeBuilder& tree)
{
    const std::string day = "20090302";
    // Sets what the catalogues of this day share; damage fields are set on the returned plan
    // before it goes to the tree.
    auto catalogue = [&](const std::string& name, std::vector<CatalogueEntry> entries) {
        CataloguePlan plan;
        plan.line = "L1";
        plan.day = day;
        plan.name = name;
        plan.entries = std::move(entries);
        return plan;
    };
    tree.addRecording(silent(recording("L1", day, "081000.au")));

    CatalogueEntry minimal;
    minimal.name = "080000.au";
    minimal.date = day;
    minimal.time = "080000";
    CataloguePlan plan = catalogue("short.xml", {minimal});
    // Together with the 800 below this gives the same catalogue on both sides of a size limit, one
    // blank apart.
    plan.padTo = 799;
    tree.addCatalogue(plan);
    plan = catalogue("exact.xml", {minimal});
    plan.padTo = 800;
    tree.addCatalogue(plan);

    CatalogueEntry entities = edgeEntry("080500.au");
    // The values below already contain entities, and escaping them again would turn "&amp;" into
    // "&amp;amp;".
    entities.verbatim = true;
    entities.number = "555&amp;1234&amp;5";
    entities.items = {{labels::kCidName, "A &lt;B&gt; &amp; &quot;C&quot; &apos;D&apos;"}};
    CatalogueEntry noDate = edgeEntry("081000.au");
    // Unset rather than empty, so the date element is missing altogether.
    noDate.date.reset();
    CatalogueEntry packed = edgeEntry("082000.au");
    packed.itemsBackToBack = true;
    packed.items.push_back({"NOTES:", "a b\\nc d"});
    // The last two names differ only in the case of their extension.
    plan = catalogue("entries.xml", {entities, noDate, packed, edgeEntry("081500.au"), edgeEntry("081500.AU")});
    tree.addCatalogue(plan);

    const std::vector<CatalogueEntry> three = {edgeEntry("083000.au"), edgeEntry("083100.au"), edgeEntry("083200.au")};
    plan = catalogue("stray.xml", three);
    plan.lead = "</file>\n";
    tree.addCatalogue(plan);
    plan = catalogue("nul.xml", three);
    // Renders the undamaged plan once to find the offset, which holds for the final text because
    // the NUL changes no length. The first match is the second entry's name, so that name loses
    // its first digit.
    plan.nulAt = renderCatalogue(plan).find("083100");
    tree.addCatalogue(plan);
    plan = catalogue("tail.xml", three);
    // Cuts ahead of the last closing dir tag, so the text stops right after the third entry's "in"
    // and the first two entries stay whole.
    plan.truncateTo = renderCatalogue(plan).rfind("</dir>");
    tree.addCatalogue(plan);

    std::vector<CatalogueEntry> hostile;
    for (const char* name : {"../x", "/etc/passwd", "a/b.au", "..", "."}) {
        // The entry is made with a regular name first, so its time is a proper 084000; the odd
        // name replaces only the name.
        hostile.push_back(edgeEntry("084000.au"));
        hostile.back().name = name;
    }
    tree.addCatalogue(catalogue("hostile.xml", hostile));
}

// Lists of L1's recordings of yesterday, with a duplicate and a missing file.
void addEdgeFileLists(TreeBuilder& tree, int64_t today)
{
    // Compared with the parent folders of the recorded paths, so other days and lines drop out, as
    // do folders made with addFolder, which are not among the recordings.
    const std::filesystem::path folder = tree.root() / "L1" / dayName(today - 1);
    std::vector<std::string> lines;
    for (const RecordingRecord& record : tree.manifest().recordings)
        if (record.path.parent_path() == folder)
            lines.push_back(record.path.string());
    // front() needs at least one match, which addEdgeFolders provides: it writes five recordings
    // into this folder. With the duplicate and the 23:59 name, for which no recording is planned,
    // the list has seven lines.
    lines.push_back(lines.front());
    lines.push_back((folder / "235900.au").string());
    tree.addFileList("lists/calls.txt", lines);
}

// The folders have to come before the file lists, which are made from the recordings the manifest
// holds by then.
void generateEdge(TreeBuilder& tree, Random& random, int64_t today)
{
    addEdgeFolders(tree, random, today);
    addEdgeHeaders(tree);
    addEdgeCatalogues(tree);
    addEdgeFileLists(tree, today);
}

} // namespace

// Keep in step with the branches of generatePreset: edge is its final else, so a name added here
// alone would produce the edge tree.
std::vector<std::string> presetNames()
{
    return {"demo", "perf", "small", "edge"};
}

Manifest generatePreset(const std::filesystem::path& root, const PresetOptions& options)
{
    // Both options are checked before the builder is created, so a wrong day or name throws before
    // any generator runs.
    const std::optional<int64_t> today = parseDayName(options.today);
    if (!today)
        throw std::invalid_argument("today is not a valid yyyymmdd day: \"" + options.today + "\"");
    const std::vector<std::string> names = presetNames();
    if (std::find(names.begin(), names.end(), options.name) == names.end())
        throw std::invalid_argument("unknown preset \"" + options.name + "\"");

    TreeBuilder tree(root, options.useSpeech);
    Random random(options.seed);
    if (options.name == "demo")
        generateDemo(tree, random, *today);
    else if (options.name == "perf")
        generatePerf(tree, random, *today);
    else if (options.name == "small")
        generateSmall(tree, random, *today);
    else
        generateEdge(tree, random, *today);
    // Handed back by value, since the builder ends with this function.
    return tree.manifest();
}

} // namespace recgen
