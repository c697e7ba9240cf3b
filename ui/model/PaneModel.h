// The profile selector pane without its window: categories with their entries in pages of 8,
// the category shown, page turning with its counter, the chosen entry, the pane's height and
// where it opens so that it stays inside the screen's work area.
// Threads: belongs to the user-interface thread, like the pane that draws it.
#pragma once

#include <string>
#include <vector>

struct PaneEntry {
    std::string text;               // "Title/nDescription"
    int command = 0;                // command identifier sent to the owner when chosen
    std::string picture;            // the entry's picture file
    int category = 0;               // its category's number
    std::string categoryPicture;    // its category's title picture file
};

struct PaneCategory {
    std::string name;
    int number = 0;
    std::string titlePicture;
    bool editable = false;          // its entries can be renamed and deleted (profiles of one's own)
    int count = 0;                  // entries added
    int page = 0;                   // current page, from 0
    std::vector<std::vector<PaneEntry>> pages;   // at most kEntriesPerPage each, in added order
};

struct PaneRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class PaneModel {
public:
    static constexpr int kWidth = 562;
    static constexpr int kMinHeight = 500;
    static constexpr int kCategoryColumnWidth = 160;
    static constexpr int kColumnGap = 10;
    static constexpr int kCategoryRowHeight = 27;
    static constexpr int kEntryRowHeight = 55;
    static constexpr int kFooterHeight = 32;
    static constexpr int kEntriesPerPage = 8;

    void AddCategory(int number, const std::string& name, const std::string& titlePicture, bool editable = false);
    // Appends an entry to the category with that number, on page count / 8. An unknown
    // category adds nothing and returns false.
    bool AddItem(int category, int command, const std::string& text, const std::string& picture);

    // Filling again while the program runs. Removing the chosen entry (or its category) leaves
    // nothing chosen; removing the category shown shows none. A category whose pages shrink
    // keeps its page where it still exists, its last one otherwise.
    // Removes the entry with that command from the category; false when there is none.
    bool RemoveItem(int category, int command);
    // Removes every entry of the category (it stays, empty); false for an unknown category.
    bool ClearCategory(int category);
    // Removes the category with its entries; false when there is none.
    bool RemoveCategory(int category);

    // The entry with that command in that category becomes the chosen one and its category the
    // current one. False when there is none.
    bool Select(int category, int command);
    // Makes the entry chosen (a click on it).
    void Choose(const PaneEntry& entry);
    bool HasChosen() const { return m_hasChosen; }
    const PaneEntry& Chosen() const { return m_chosen; }
    int ChosenCategory() const { return m_hasChosen ? m_chosen.category : 0; }
    int ChosenCommand() const { return m_hasChosen ? m_chosen.command : 0; }

    const std::vector<PaneCategory>& Categories() const { return m_categories; }
    const PaneCategory* FindCategory(int number) const;

    // The category shown on the right (-1 at first) and its current page.
    int CurrentCategory() const { return m_current; }
    void ShowCategory(int number);
    // The entries shown: the current page of the current category (empty if none).
    const std::vector<PaneEntry>& ShownEntries() const;

    int PageCount() const;          // of the current category
    int CurrentPage() const;        // from 0
    bool HasNextPage() const;
    bool HasPrevPage() const;
    // Turn the current category's page; false (and nothing changes) on the last / first page.
    bool NextPage();
    bool PrevPage();
    // "%d / %d": current page and number of pages, counted from 1 ("1 / 1" for an empty one).
    std::string PageCounter() const;

    // The pane's height: the larger of kMinHeight and the rows it lists (categories x 27 or
    // shown entries x 55, whichever is larger) plus the footer.
    int Height() const;

    // Where a pane of size (width, height) asked to open at (x, y) goes: moved left by its width
    // when it would leave the work area on the right, up by its height at the bottom, and kept
    // inside the work area's left and top edges.
    static PaneRect PlaceInside(int x, int y, int width, int height, const PaneRect& workArea);

private:
    PaneCategory* FindCategory(int number);
    // Lays the category's entries out on pages of kEntriesPerPage again.
    static void Repage(PaneCategory& category, std::vector<PaneEntry> entries);

    std::vector<PaneCategory> m_categories;
    int m_current = -1;
    bool m_hasChosen = false;
    PaneEntry m_chosen;
};
