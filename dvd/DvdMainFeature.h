// The main feature of a disc and its decoy titles, decided as a player would play the disc:
// where the disc's first-play and menu programs start a title without the user's help, that
// title; otherwise (and when that title turns out to be a decoy) the longest listed title
// whose cells play forward through its title set, each cell once, without a cell command
// leading away part-way.
//
// Shop discs carry up to 99 titles of the same length playing the same cells in scrambled
// orders; only one is the film. The verdicts go into each title's record (DvdTitleNavigation)
// when the disc is opened; DvdMainFeature (DvdAccess.h) gives the answer for an open disc.
//
// Threads: each function works on the caller's thread on what it is given; DvdPlayedTitle
// opens the disc a second time (read only) for the time of the call.
#pragma once

#include <functional>
#include <string>

#include "dvd/DvdDiscInfo.h"
#include "dvd/DvdTitleScan.h"

// Flags every decoy of a scanned disc in its records (allTitles, and the record's copy), with
// its reason, and notes each title's number of angles. Titles of different title sets never
// share cells; within a set a title is compared with every other.
void FlagDecoys(DvdDiscPlan& plan);

// Whether title t (from 0) is too short to be what a menu means to play: a title that is not
// listed, or shorter than a third of the longest listed title that is no decoy (a warning, a
// logo, a trailer before the menu). FlagDecoys first.
bool DvdIsIntroTitle(const DvdDiscPlan& plan, int t);

// Marks the main feature and how it was decided in every title's record (allTitles and the
// record's copy). playedTitle: the title (from 0) that the disc's own navigation starts, -1
// when it does not say (DvdPlayedTitle). FlagDecoys first.
void ChooseMainFeature(DvdDiscPlan& plan, int playedTitle);

// Runs the disc's navigation as a player does without input, on the virtual machine of
// libdvdnav: the first-play program, each menu's commands and, where a menu waits, its
// highlighted button; an intro title (isIntro, and title 1 when the first-play program goes
// straight to it, as every disc without a first-play program does) is played to its end so
// that its post commands go on. The title (from 0) it comes to, or -1 when it stops, loops
// or does not come to one within a bounded number of steps. path: what libdvdread opens.
int DvdPlayedTitle(const std::string& path, const std::function<bool(int title)>& isIntro);

// The user's text for a decoy's reason ("cells out of order", "same cells as Title_07 in
// another order"); "" for a title that is no decoy.
std::string DvdDecoyText(const DvdTitleInfo& title);
// "menu", "cells", "longest"; "" for kDvdMainFeatureNone.
const char* DvdMainFeatureByText(int by);
