// A host's dataset features for tests: the grid's column filters become a
// local filter (OnFilterRecord) and its sort markers a local sort
// (SortByFieldNames on a TpFIBDataSet).
#pragma once

#include <cmath>
#include <vector>

#include "dataaccess/datasets/pFIBDataSet.h"
#include "grid/datagrid/DBGridEh.h"
#include "platform/rtl/Variants.h"

class TLocalGridFeatures : public TDatasetFeaturesEh {
 public:
  // These count the calls, so a test can check how often the grid asked for a filter or a sort.
  int filters = 0, sorts = 0;

  void ApplyFilter(TCustomDBGridEh* Grid, TDataSet* DataSet, bool) override {
    ++filters;
    conds_.clear();
    for (int i = 0; i < Grid->Columns()->Count(); ++i) {
      TSTColumnFilterEh* f = Grid->Columns()->Items(i)->STFilter();
      // foNon as the first operator means the column has no filter.
      if (f->GetExpression().Operator1 == foNon) continue;
      String name;
      f->GetDataFieldName(name);
      TSTFilterExpressionEh e = f->GetExpression();
      // A list-bound filter holds the key of the text typed.
      if (!f->GetKeyFieldName().empty()) f->GetFilterValue(e.Operand1);
      // Conditions on fields the dataset lacks are dropped here; FilterRecord also skips any field
      // it cannot find.
      if (DataSet->FindField(name) != nullptr) conds_.push_back({name, e});
    }
    DataSet->SetFiltered(false);
    DataSet->SetOnFilterRecord({this, &TLocalGridFeatures::FilterRecord});
    // The program's own Filter text stays in force.
    DataSet->SetFiltered(!conds_.empty() || !DataSet->Filter().empty());
  }
  void ApplySorting(TCustomDBGridEh* Grid, TDataSet* DataSet, bool) override {
    ++sorts;
    TStringList names;
    std::vector<bool> ascending;
    for (int i = 0; i < Grid->SortMarkedColumns()->Count(); ++i) {
      TColumnEh* c = Grid->SortMarkedColumns()->Items(i);
      names.Add(c->FieldName());
      // There is one flag per name, in the same order, set for columns whose marker is smDownEh.
      ascending.push_back(c->Title()->SortMarker() == smDownEh);
    }
    // With no marked columns the order is left as it is; otherwise DataSet must really be a
    // TpFIBDataSet.
    if (names.Count() > 0) static_cast<TpFIBDataSet*>(DataSet)->SortByFieldNames(&names, ascending);
  }
  // Filtered stays as it is, so the handler accepts every record until the next ApplyFilter.
  void Forget() { conds_.clear(); }

 private:
  struct Cond {
    String field;
    TSTFilterExpressionEh expr;
  };
  static bool Holds(TField* F, TSTFilterOperatorEh Op, const Variant& Operand, TSTOperandTypeEh Type) {
    if (Op == foNull) return F->IsNull();
    if (Op == foNotNull) return !F->IsNull();
    // Every operator except foNull and foNotNull fails on a null field.
    if (F->IsNull()) return false;
    // Each element of an array operand is compared with foEqual until one matches; a single value
    // counts as a one-element list. Example: operand [3, 5] with a field of 5 makes foIn true and
    // foNotIn false.
    if (Op == foIn || Op == foNotIn) {
      bool found = false;
      if (VarIsArray(Operand)) {
        for (Integer i = VarArrayLowBound(Operand, 1); i <= VarArrayHighBound(Operand, 1) && !found; ++i)
          found = Holds(F, foEqual, VarArrayGet(Operand, i), Type);
      } else {
        found = Holds(F, foEqual, Operand, Type);
      }
      return found == (Op == foIn);
    }
    // The operand is looked for as plain text anywhere in the field, case included.
    if (Op == foLike || Op == foNotLike)
      return (F->AsString().find(VarToStr(Operand)) != String::npos) == (Op == foLike);
    int cmp;
    if (Type == botNumber) {
      const double a = F->AsFloat(), b = Operand.AsDouble();
      cmp = a < b ? -1 : a > b ? 1 : 0;
    } else if (Type == botDateTime) {
      // To the millisecond, as the server keeps them.
      const long long a = std::llround(F->AsDateTime() * MSecsPerDay), b = std::llround(Operand.AsDateTime() * MSecsPerDay);
      cmp = a < b ? -1 : a > b ? 1 : 0;
    } else {
      // Any other operand type is compared as strings.
      cmp = F->AsString().compare(VarToStr(Operand));
    }
    switch (Op) {
      case foEqual: return cmp == 0;
      case foNotEqual: return cmp != 0;
      case foGreaterThan: return cmp > 0;
      case foLessThan: return cmp < 0;
      case foGreaterOrEqual: return cmp >= 0;
      case foLessOrEqual: return cmp <= 0;
      // An unhandled operator throws; FilterRecord catches it and hides the record.
      default: throw Exception("the host filter has no operator " + std::to_string(static_cast<int>(Op)));
    }
  }
  // A value the host cannot compare hides the record.
  void FilterRecord(TDataSet* DataSet, bool& Accept) {
    try {
      for (const Cond& c : conds_) {
        TField* f = DataSet->FindField(c.field);
        if (f == nullptr) continue;
        const TSTFilterExpressionEh& e = c.expr;
        bool ok = Holds(f, e.Operator1, e.Operand1, e.OperandType);
        // Any Relation other than foAND or foOR leaves only the first comparison in effect.
        if (e.Relation == foAND) ok = ok && Holds(f, e.Operator2, e.Operand2, e.OperandType);
        if (e.Relation == foOR) ok = ok || Holds(f, e.Operator2, e.Operand2, e.OperandType);
        // The first condition that fails hides the record; if none fails, Accept keeps the value
        // it came in with.
        if (!ok) {
          Accept = false;
          return;
        }
      }
    } catch (const Exception&) {
      Accept = false;
    }
  }
  std::vector<Cond> conds_;
};
