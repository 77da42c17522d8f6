// Appending rows to the call table with its twenty indexes (and its filtered
// view of checked rows following), then showing the rows once in the order
// of each index, against the peer: the same rows in a plain vector and the
// same twenty orders built afterwards by one sort each. Compare the two
// times as a ratio.
#include "packs/memtable/RecordStore.h"
#include "packs/memtable/ValueCompare.h"
#include "packs/memtable/kbmMemTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

namespace {

using namespace memtable;

constexpr int kRows = 100'000;

// The ten values a benchmark row is given. Both sides take them from the same vector, and the
// other fields of the table are left unset.
struct Row {
    UnicodeString line, length, direction, dtmf, number, callerId, cidName, fileName, fullPath;
    double timeStamp;
};

const std::vector<Row>& rows()
{
    // Made once with a fixed seed, before either timed loop, so both sides work on identical rows.
    // All values come from one generator: adding or moving a draw changes the data that follows
    // it.
    static const std::vector<Row> rows = [] {
        std::mt19937 random(42);
        auto digits = [&](int n) {
            std::string s;
            for (int i = 0; i < n; ++i)
                s += char('0' + random() % 10);
            return s;
        };
        const char* names[] = {"SMITH JOHN", "doe jane", "Acme Corp", "", "Miller A"};
        std::vector<Row> v;
        for (int i = 0; i < kRows; ++i) {
            Row r;
            r.line = UnicodeString("Line ") + UnicodeString(std::to_string(random() % 16));
            // Falls between 45000 and 45999.999 in steps of 0.001. With a million possible values
            // for 100,000 rows, some times occur more than once.
            r.timeStamp = 45000 + double(random() % 1'000'000) / 1000;
            // Both parts run from 10 to 59, as in "0:10:59". They always have two digits, so the
            // order of the text is also the order of the lengths.
            r.length = UnicodeString("0:" + std::to_string(10 + random() % 50) + ":" + std::to_string(10 + random() % 50));
            r.direction = random() % 2 ? "IN" : "OUT";
            // About half the rows get an empty text and the others ten digits, so an order on DTMF
            // starts with a long run of equal keys that the later columns must decide.
            r.dtmf = UnicodeString(digits(random() % 2 ? 0 : 10));
            r.number = UnicodeString(digits(7));
            r.callerId = UnicodeString(digits(10));
            // Five names over 100,000 rows give many ties, and their mixed case and the empty one
            // give the comparison something to do.
            r.cidName = names[random() % 5];
            // The row number makes each file name different even when the six digits repeat, as in
            // "123456_17.au". The full path ends in this name, so it is different too, as the
            // unique index on FullPath needs.
            r.fileName = UnicodeString(digits(6) + "_" + std::to_string(i) + ".au");
            r.fullPath = "/rec/" + r.line + "/" + r.fileName;
            v.push_back(r);
        }
        return v;
    }();
    return rows;
}

struct FieldSpec {
    const char* name;
    TFieldType type;
    int size;
};
// The table and the peer's column layout are both made from this list, so a change here reaches
// both sides. Fields whose type has no length carry size 0.
const FieldSpec kFields[] = {
    {"Check", ftBoolean, 0},         {"TimeStamp", ftDateTime, 0},    {"Length", ftString, 20},
    {"Line", ftString, 40},          {"Direction", ftString, 5},      {"DTMF", ftString, 256},
    {"Number", ftString, 256},       {"CallerID", ftString, 256},     {"CIDName", ftString, 128},
    {"Notes", ftString, 8192},       {"FileName", ftString, 256},     {"FS_Size", ftLargeint, 0},
    {"DTMFRawModified", ftString, 50}, {"FS_LastModified", ftDateTime, 0}, {"HeaderProcessed", ftBoolean, 0},
    {"No", ftInteger, 0},            {"FullPath", ftString, 256},     {"Key", ftAutoInc, 0},
    {"NotesMLine", ftString, 1000},  {"CallerIDRaw", ftString, 256},  {"DTMFRaw", ftString, 256},
    {"NumberRaw", ftString, 256},    {"LoggerModel", ftString, 16},
};

// One index: the fields are separated by semicolons, the deciding one first, and descending turns
// the whole order round.
struct IndexSpec {
    const char* name;
    const char* fields;
    bool descending;
};
// Nine orders, each ascending and descending, make 18. With Key and FullPath, which both sides add
// by themselves, that gives the twenty. An index added in defineCallTable alone would make the
// comparison uneven.
const IndexSpec kIndexes[] = {
    {"Line", "Line;TimeStamp", false},        {"dLine", "Line;TimeStamp", true},
    {"Call", "FileName;Line", false},         {"dCall", "FileName;Line", true},
    {"TimeStamp", "TimeStamp;Line", false},   {"dTimeStamp", "TimeStamp;Line", true},
    {"Length", "Length;FileName;Line", false}, {"dLength", "Length;FileName;Line", true},
    {"Number", "Number;Line;FileName", false}, {"dNumber", "Number;Line;FileName", true},
    {"CallerID", "CallerID;Line;FileName", false}, {"dCallerID", "CallerID;Line;FileName", true},
    {"DTMF", "DTMF;Line;FileName", false},    {"dDTMF", "DTMF;Line;FileName", true},
    {"CIDName", "CIDName;Timestamp", false},  {"dCIDName", "CIDName;Timestamp", true},
    {"Direction", "Direction;TimeStamp", false}, {"dDirection", "Direction;TimeStamp", true},
};

// Defines the fields, opens the table and then adds the indexes. This is done while the table is
// empty, so the rows are appended with all the indexes in place.
void defineCallTable(TkbmMemTable& table)
{
    for (const FieldSpec& f : kFields)
        table.FieldDefs()->Add(f.name, f.type, f.size);
    table.Open();
    table.IndexDefs()->Add("Key", "Key", TIndexOptions() << ixPrimary);
    for (const IndexSpec& ix : kIndexes) {
        TIndexOptions options = TIndexOptions() << ixCaseInsensitive;
        if (ix.descending)
            options << ixDescending;
        table.IndexDefs()->Add(ix.name, ix.fields, options);
    }
    table.IndexDefs()->Add("FullPath", "FullPath", TIndexOptions() << ixCaseInsensitive << ixUnique);
}

void AppendWithIndexes(benchmark::State& state)
{
    const auto& input = rows();
    for (auto _ : state) {
        // New tables in each iteration make every one start empty. The view is declared second and
        // so destroyed first, before the table it is attached to.
        TkbmMemTable table, checked;
        defineCallTable(table);
        checked.SetAttachedTo(&table);
        // The append loop never sets Check, so the view adds the work of following the table while
        // no row is marked as checked.
        checked.SetFilter("Check = true");
        checked.SetFiltered(true);
        checked.Open();
        // The fields are looked up once, so finding them by name is not paid again for each row.
        TField* line = table.FieldByName("Line");
        TField* timeStamp = table.FieldByName("TimeStamp");
        TField* length = table.FieldByName("Length");
        TField* direction = table.FieldByName("Direction");
        TField* dtmf = table.FieldByName("DTMF");
        TField* number = table.FieldByName("Number");
        TField* callerId = table.FieldByName("CallerID");
        TField* cidName = table.FieldByName("CIDName");
        TField* fileName = table.FieldByName("FileName");
        TField* fullPath = table.FieldByName("FullPath");
        for (const Row& r : input) {
            // Append begins a row, the setters fill it and Post stores it, so the setters must
            // stay between the two.
            table.Append();
            line->SetAsString(r.line);
            timeStamp->SetAsDateTime(r.timeStamp);
            length->SetAsString(r.length);
            direction->SetAsString(r.direction);
            dtmf->SetAsString(r.dtmf);
            number->SetAsString(r.number);
            callerId->SetAsString(r.callerId);
            cidName->SetAsString(r.cidName);
            fileName->SetAsString(r.fileName);
            fullPath->SetAsString(r.fullPath);
            table.Post();
        }
        // Visits all twenty orders. Going to the last row needs the order to be there, so work
        // that was put off until an index is used still falls inside the timing.
        for (int i = 0; i < table.IndexDefs()->Count(); ++i) {
            table.SetIndexName((*table.IndexDefs())[i].Name);
            table.Last();
        }
        benchmark::DoNotOptimize(table.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The peer: rows stored once, then each order made by one sort.
void SortEachOrderOnce(benchmark::State& state)
{
    const auto& input = rows();
    std::vector<TFieldDef> layout;
    for (const FieldSpec& f : kFields)
        layout.push_back({f.name, f.type, f.size});
    // Used only to turn field names into column numbers; the peer keeps its rows in a plain vector
    // of its own.
    detail::RecordStore names(layout);
    std::vector<std::pair<std::vector<int>, bool>> orders;
    // Splits a field list into column numbers. For "Line;TimeStamp" the first separator is at 4,
    // giving "Line", and start becomes 5. The next search finds none, so end is the length 14,
    // giving "TimeStamp", and start 15 ends the loop.
    auto columns = [&](const char* list) {
        std::vector<int> c;
        std::string s = list;
        for (size_t start = 0; start <= s.size();) {
            // Without a further separator find returns npos; min turns that into the end of the
            // text, so the last name is taken and end + 1 cannot wrap to 0.
            size_t end = std::min(s.find(';', start), s.size());
            c.push_back(names.column(UnicodeString(s.substr(start, end - start))));
            start = end + 1;
        }
        return c;
    };
    // The same twenty orders as in defineCallTable: Key first, then the 18 pairs, then FullPath.
    orders.push_back({columns("Key"), false});
    for (const IndexSpec& ix : kIndexes)
        orders.push_back({columns(ix.fields), ix.descending});
    orders.push_back({columns("FullPath"), false});
    // Positions 0 to 9 match the texts array below, with 1 for the time, and 10 is the key. The
    // two arrays must be changed together.
    const int col[] = {names.column("Line"), names.column("TimeStamp"), names.column("Length"),
                       names.column("Direction"), names.column("DTMF"), names.column("Number"),
                       names.column("CallerID"), names.column("CIDName"), names.column("FileName"),
                       names.column("FullPath"), names.column("Key")};

    for (auto _ : state) {
        // The rows are stored anew in each iteration, so storing them counts in the peer's time as
        // appending does for the table.
        std::vector<detail::Record> records;
        records.reserve(input.size());
        std::int64_t key = 0;
        for (const Row& r : input) {
            detail::Record rec(layout.size());
            // The gap at position 1 is the time stamp, which is stored as a number after the loop
            // over the texts.
            const UnicodeString* texts[] = {&r.line, nullptr, &r.length, &r.direction, &r.dtmf, &r.number,
                                            &r.callerId, &r.cidName, &r.fileName, &r.fullPath};
            for (int i = 0; i < 10; ++i)
                if (texts[i])
                    rec[size_t(col[i])] = AnsiString(*texts[i]).str();
            rec[size_t(col[1])] = r.timeStamp;
            // Numbers the rows from 1 to 100,000, standing in for the table's auto-increment
            // field.
            rec[size_t(col[10])] = ++key;
            records.push_back(std::move(rec));
        }
        for (const auto& [keyColumns, descending] : orders) {
            // Row numbers are sorted and the records stay where they are, so each of the twenty
            // sorts starts from the same unsorted rows.
            std::vector<int> order(records.size());
            std::iota(order.begin(), order.end(), 0);
            // The init-captures give the lambda names of its own, because structured bindings
            // cannot be captured directly before C++20.
            std::sort(order.begin(), order.end(), [&, &keyColumns = keyColumns, descending = descending](int a, int b) {
                // The first column that differs decides; later ones are looked at only on a tie.
                // Descending swaps the test, so d = 1 puts a before b.
                for (int c : keyColumns) {
                    int d = detail::compareValues(records[size_t(a)][size_t(c)], records[size_t(b)][size_t(c)], true);
                    if (d)
                        return descending ? d > 0 : d < 0;
                }
                // Rows equal in all columns keep the order they were stored in, in descending
                // orders too. std::sort is not stable, so without this their order would be
                // unspecified.
                return a < b;
            });
            benchmark::DoNotOptimize(order.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// A fixed count of three overrides the minimum time, so both sides run equally often.
BENCHMARK(AppendWithIndexes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SortEachOrderOnce)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
