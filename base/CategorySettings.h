#pragma once

#include <optional>

class TIniFile;

// 记住上次的分类 in section 浏览: whether the main page opens on the information category and the
// contact category chosen last (kept there as ids, 0 for 全部) instead of the first of each.
// Off unless set.
bool remembersCategories(const TIniFile& settings);
void setRemembersCategories(TIniFile& settings, bool on);

struct ChosenCategories
{
    int msgTypeId = 0;
    int friendTypeId = 0;
};

// The categories chosen last; nothing when none was kept or a kept id is not a number.
std::optional<ChosenCategories> lastCategories(const TIniFile& settings);
void keepCategories(TIniFile& settings, ChosenCategories chosen);
