#include "services/resource_budgets.h"

namespace {
ResourceBudgets g_budgets;
}  // namespace

const ResourceBudgets& Budgets() { return g_budgets; }
void SetBudgetsForTesting(const ResourceBudgets& budgets) { g_budgets = budgets; }
void ResetBudgets() { g_budgets = ResourceBudgets{}; }
