/*
 * Keeps the profile selector's categories, each with its entries split into pages of
 * kEntriesPerPage, plus the category shown and the chosen entry. AddItem appends to the last page.
 * Removals rebuild the pages through Repage, which clamps the category's current page. The chosen
 * entry is held as a copy, so removals clear m_hasChosen themselves when they take it away. Paging
 * queries read the category named by m_current; -1 or an unknown number makes them report no
 * entries and no pages. PlaceInside flips and clamps a pane into a work area.
 */
#include "ui/model/PaneModel.h"

#include <algorithm>
#include <cstdio>

void PaneModel::AddCategory(int number, const std::string& name, const std::string& titlePicture, bool editable)
{
    PaneCategory category;
    category.number = number;
    category.editable = editable;
    category.name = name;
    category.titlePicture = titlePicture;
    m_categories.push_back(std::move(category));
}

PaneCategory* PaneModel::FindCategory(int number)
{
    for (auto& category : m_categories) {
        if (category.number == number)
            return &category;
    }
    return nullptr;
}

const PaneCategory* PaneModel::FindCategory(int number) const
{
    // The const overload reuses the mutable search and changes nothing.
    return const_cast<PaneModel*>(this)->FindCategory(number);
}

bool PaneModel::AddItem(int number, int command, const std::string& text, const std::string& picture)
{
    PaneCategory* category = FindCategory(number);
    if (!category)
        return false;
    PaneEntry entry;
    entry.text = text;
    entry.command = command;
    entry.picture = picture;
    entry.category = number;
    // The title picture is copied into the entry when it is added.
    entry.categoryPicture = category->titlePicture;
    // count / 8 picks the page: the ninth entry, added at count 8, opens page 1.
    const size_t page = static_cast<size_t>(category->count / kEntriesPerPage);
    if (category->pages.size() <= page)
        category->pages.resize(page + 1);
    category->pages[page].push_back(std::move(entry));
    ++category->count;
    return true;
}

void PaneModel::Repage(PaneCategory& category, std::vector<PaneEntry> entries)
{
    category.pages.clear();
    category.count = static_cast<int>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // A new page starts every kEntriesPerPage entries: 17 entries give pages of 8, 8 and 1.
        if (i % kEntriesPerPage == 0)
            category.pages.emplace_back();
        category.pages.back().push_back(std::move(entries[i]));
    }
    // The page is clamped to the new last page; with no entries it becomes 0.
    category.page = std::clamp(category.page, 0, std::max(0, static_cast<int>(category.pages.size()) - 1));
}

bool PaneModel::RemoveItem(int number, int command)
{
    PaneCategory* category = FindCategory(number);
    if (!category)
        return false;
    std::vector<PaneEntry> kept;
    bool found = false;
    for (auto& page : category->pages) {
        for (auto& entry : page) {
            // Only the first entry with that command is dropped; later duplicates are kept.
            if (entry.command == command && !found)
                found = true;
            else
                kept.push_back(std::move(entry));
        }
    }
    Repage(*category, std::move(kept));
    // The choice is cleared only when it matches the removed entry by both category and command.
    if (found && m_hasChosen && m_chosen.category == number && m_chosen.command == command)
        m_hasChosen = false;
    return found;
}

bool PaneModel::ClearCategory(int number)
{
    PaneCategory* category = FindCategory(number);
    if (!category)
        return false;
    Repage(*category, {});
    if (m_hasChosen && m_chosen.category == number)
        m_hasChosen = false;
    return true;
}

bool PaneModel::RemoveCategory(int number)
{
    for (auto it = m_categories.begin(); it != m_categories.end(); ++it) {
        if (it->number != number)
            continue;
        // Erasing shifts later categories, so pointers into m_categories from before the erase are
        // not used afterwards.
        m_categories.erase(it);
        if (m_hasChosen && m_chosen.category == number)
            m_hasChosen = false;
        if (m_current == number)
            m_current = -1;
        return true;
    }
    return false;
}

bool PaneModel::Select(int number, int command)
{
    PaneCategory* category = FindCategory(number);
    if (!category)
        return false;
    // Searched page by page so that the category can be turned to the page holding the entry.
    for (size_t page = 0; page < category->pages.size(); ++page) {
        for (const auto& entry : category->pages[page]) {
            if (entry.command == command) {
                Choose(entry);
                category->page = static_cast<int>(page);
                m_current = number;
                return true;
            }
        }
    }
    return false;
}

void PaneModel::Choose(const PaneEntry& entry)
{
    m_chosen = entry;
    m_hasChosen = true;
}

void PaneModel::ShowCategory(int number)
{
    // An unknown number leaves the shown category as it was.
    if (FindCategory(number))
        m_current = number;
}

const std::vector<PaneEntry>& PaneModel::ShownEntries() const
{
    static const std::vector<PaneEntry> kNone;
    const PaneCategory* category = FindCategory(m_current);
    if (!category || category->pages.empty())
        return kNone;
    // The page is clamped again, so an out-of-range page value still yields a real page.
    return category->pages[static_cast<size_t>(std::clamp(category->page, 0, static_cast<int>(category->pages.size()) - 1))];
}

int PaneModel::PageCount() const
{
    const PaneCategory* category = FindCategory(m_current);
    return category ? static_cast<int>(category->pages.size()) : 0;
}

int PaneModel::CurrentPage() const
{
    const PaneCategory* category = FindCategory(m_current);
    return category ? category->page : 0;
}

bool PaneModel::HasNextPage() const
{
    // A single page has neither a next nor a previous page.
    return PageCount() > 1 && CurrentPage() < PageCount() - 1;
}

bool PaneModel::HasPrevPage() const
{
    return PageCount() > 1 && CurrentPage() > 0;
}

bool PaneModel::NextPage()
{
    if (!HasNextPage())
        return false;
    // HasNextPage being true means the current category exists, so FindCategory is not null here.
    ++FindCategory(m_current)->page;
    return true;
}

bool PaneModel::PrevPage()
{
    if (!HasPrevPage())
        return false;
    --FindCategory(m_current)->page;
    return true;
}

std::string PaneModel::PageCounter() const
{
    char text[32];
    // Counted from 1; an empty or missing category shows "1 / 1".
    std::snprintf(text, sizeof text, "%d / %d", CurrentPage() + 1, std::max(PageCount(), 1));
    return text;
}

int PaneModel::Height() const
{
    const int categories = static_cast<int>(m_categories.size()) * kCategoryRowHeight;
    const int entries = static_cast<int>(ShownEntries().size()) * kEntryRowHeight;
    // With 4 categories (108) and 8 entries (440), 440 + 32 = 472 is below 500, so the height is
    // 500.
    return std::max(kMinHeight, std::max(categories, entries) + kFooterHeight);
}

PaneRect PaneModel::PlaceInside(int x, int y, int width, int height, const PaneRect& workArea)
{
    const int right = workArea.x + workArea.width;
    const int bottom = workArea.y + workArea.height;
    // Opens to the left instead: x 1800, width 562 and a right edge of 1920 give 1238.
    if (x + width > right)
        x -= width;
    if (y + height > bottom)
        y -= height;
    // A pane that still does not fit (a point far outside, a tiny screen) is pushed in.
    x = std::min(x, right - width);
    y = std::min(y, bottom - height);
    // Applied last, so when the pane is larger than the work area, its left and top edges win.
    x = std::max(x, workArea.x);
    y = std::max(y, workArea.y);
    return {x, y, width, height};
}
