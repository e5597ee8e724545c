// Painting a window of 30 rows x 12 columns of the data grid over an open
// TpFIBDataSet into an offscreen pixmap, beside a QTableView over a
// QSqlQueryModel showing the same rows and columns of the same table in the
// same size (Qt's Firebird driver on the same file), and beside the base
// grid of the platform drawing the same texts. Each benchmark runs 1000
// paints; the time is per paint.
//
// The text column with EndEllipsis: the same window whose NOTE column holds
// values of 32 000 characters (LongTexts), each cut to its 70 pixels, beside
// the window of the short notes (ShortTexts); the cut costs no more than a
// few measures of short prefixes, so the two stay close.
#include <benchmark/benchmark.h>

#include <QPixmap>
#include <QSqlQuery>
#include <QSqlQueryModel>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/BenchMain.h"
#include "bench/GridPaintBench.h"
#include "bench/QtSqlBaseline.h"
#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/datagrid/DBGridEh.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int kCols = 12, kRows = 30, kWidth = 70, kHeight = 18, kLine = 1;
constexpr int kClientW = kCols * (kWidth + kLine), kClientH = kRows * (kHeight + kLine);
constexpr const char* kSelect =
    "select ID, QTY, PRICE, TOTAL, SOLD, NAME, CODE, CITY, RATE, STAMP, NOTE, FLAG from GRID_T order by ID";
// The same columns with the notes of 32 000 characters.
constexpr const char* kLongSelect =
    "select ID, QTY, PRICE, TOTAL, SOLD, NAME, CODE, CITY, RATE, STAMP, LONG_NOTE, FLAG from GRID_T order by ID";
constexpr int kLongChars = 32000;

void EnsureApplication() { bench::EnsureGuiApplication({&unit_Forms, &unit_DBGridEh}); }

// The table of the benchmark: 200 rows of twelve columns of mixed types, and
// LONG_NOTE beside NOTE (a single-byte character set: 32 000 characters fit a
// VARCHAR).
class TGridTable {
 public:
  TGridTable() : file_("datagridbench", unit_pFIBDataSet) {
    TFIBTransaction* tr = file_.Transaction();
    tr->StartTransaction();
    Exec("create table GRID_T (ID integer not null primary key, QTY integer, PRICE numeric(15,2), "
         "TOTAL numeric(18,4), SOLD date, NAME varchar(40), CODE char(6), CITY varchar(30), RATE double precision, "
         "STAMP timestamp, NOTE varchar(60), FLAG smallint, LONG_NOTE varchar(32000) character set none)");
    tr->Commit();
    tr->StartTransaction();
    Exec("execute block as declare i integer = 0; begin while (i < 200) do begin insert into GRID_T values "
         "(:i, mod(:i * 37, 500), :i * 1.25, :i * 3.1416, dateadd(:i day to date '2024-01-01'), "
         "'Товар номер ' || :i, 'К' || mod(:i, 100), 'Город ' || mod(:i, 17), :i / 7.0, "
         "dateadd(:i minute to timestamp '2024-01-01 08:00:00'), iif(mod(:i, 3) = 0, null, 'примечание ' || :i), "
         "mod(:i, 2), null); i = i + 1; end end");
    // Ending in a full stop: a string field drops trailing blanks.
    Exec("update GRID_T set LONG_NOTE = rpad(cast(ID || ' ' as varchar(12) character set none), " +
         std::to_string(kLongChars - 1) +
         ", cast('Lorem ipsum dolor sit amet, ' as varchar(40) character set none)) || "
         "cast('.' as char(1) character set none)");
    tr->Commit();
    tr->StartTransaction();
  }
  TFIBDatabase* Database() const { return file_.Database(); }
  const std::string& Path() const { return file_.Path(); }

 private:
  void Exec(const std::string& SQL) { file_.Exec(SQL); }
  bench::TBenchDatabase file_;
};

// Made on first use, freed at the end of main (see BenchMain.h).
TGridTable& Table() {
  static std::unique_ptr<TGridTable> table;
  if (!table) {
    EnsureApplication();
    table = std::make_unique<TGridTable>();
    bench::AtEndOfMain([] { table.reset(); });
  }
  return *table;
}

// The data grid over Select painted once per iteration; EndEllipsis on for
// the notes column when asked.
void PaintDataGrid(benchmark::State& state, const char* Select, bool EllipsisNotes) {
  TGridTable& table = Table();
  std::unique_ptr<TForm> form(TForm::CreateNew(nullptr));
  auto* ds = new TpFIBDataSet(form.get());
  ds->SetDatabase(table.Database());
  ds->SelectSQL()->SetText(Select);
  auto* src = new TDataSource(form.get());
  src->SetDataSet(ds);
  auto* grid = new TCustomDBGridEh(form.get());
  grid->SetParent(form.get());
  // No indicator, no titles: the window holds exactly 30 x 12 data cells.
  grid->SetOptions(grid->Options() - TDBGridOptions{dgIndicator, dgTitles});
  grid->VertScrollBar()->SetVisible(false);
  grid->HorzScrollBar()->SetVisible(false);
  grid->SetBorderStyle(bsNone);
  grid->SetDataSource(src);
  ds->Open();
  for (int i = 0; i < grid->Columns()->Count(); ++i) grid->Columns()->Items(i)->SetWidth(kWidth);
  grid->SetRowHeight(kHeight);
  grid->SetBounds(0, 0, kClientW, kClientH);
  grid->HandleNeeded();
  grid->SetDefaultRowHeight(kHeight);
  grid->SetBounds(0, 0, kClientW, kClientH);
  if (grid->Columns()->Count() != kCols || grid->VisibleRowCount() < kRows) {
    state.SkipWithError("the data grid does not show 30 x 12 cells");
    return;
  }
  TColumnEh* notes = grid->Columns()->Items(10);
  if (EllipsisNotes) {
    notes->SetEndEllipsis(true);
    if (Select == kLongSelect && Utf8Length(notes->Field()->AsString()) != static_cast<size_t>(kLongChars)) {
      state.SkipWithError("the notes are not 32 000 characters long");
      return;
    }
  }
  QPixmap target(kClientW, kClientH);
  for (auto _ : state) grid->Widget()->render(&target);
  state.counters["cells"] = grid->VisibleRowCount() * kCols;
  ds->Close();
}

void BM_DataGridPaint(benchmark::State& state) { PaintDataGrid(state, kSelect, false); }
void BM_DataGridPaintShortTexts(benchmark::State& state) { PaintDataGrid(state, kSelect, true); }
void BM_DataGridPaintLongTexts(benchmark::State& state) { PaintDataGrid(state, kLongSelect, true); }

void BM_QTableViewSqlPaint(benchmark::State& state) {
  TGridTable& table = Table();
  bench::TQtConnection qt(table.Path());
  QSqlQueryModel model;
  model.setQuery(QSqlQuery(kSelect, qt.Database()));
  while (model.canFetchMore()) model.fetchMore();
  if (model.columnCount() != kCols || model.rowCount() < kRows) {
    state.SkipWithError("the query model does not hold the table");
    return;
  }
  bench::PaintTableView(state, &model, kWidth, kHeight, kLine, kClientW, kClientH);
}

void BM_BaseGridPaint(benchmark::State& state) {
  TGridTable& table = Table();
  std::vector<String> texts;
  {
    TpFIBDataSet ds(nullptr);
    ds.SetDatabase(table.Database());
    ds.SelectSQL()->SetText(kSelect);
    ds.Open();
    for (int r = 0; r < kRows && !ds.Eof(); ++r, ds.Next())
      for (int c = 0; c < kCols; ++c) texts.push_back(ds.Fields()->Fields(c)->DisplayText());
    ds.Close();
  }
  std::unique_ptr<TForm> form(TForm::CreateNew(nullptr));
  auto* grid = new bench::TTextGrid(form.get(), kCols, kRows, kWidth, kHeight, kLine, std::move(texts));
  grid->SetParent(form.get());
  grid->SetScrollBars(ssNone);
  grid->SetBounds(0, 0, kClientW, kClientH);
  grid->HandleNeeded();
  QPixmap target(kClientW, kClientH);
  for (auto _ : state) grid->Widget()->render(&target);
  state.counters["cells"] = kCols * kRows;
}

}  // namespace

BENCHMARK(BM_QTableViewSqlPaint)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaseGridPaint)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataGridPaint)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataGridPaintShortTexts)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataGridPaintLongTexts)->Iterations(1000)->Unit(benchmark::kMicrosecond);
