// The job settings record shared by both filters.
#pragma once

#include <cstdint>

// What a filter has resolved about the job before the first page is read.
// main owns it; the settings code fills it; the page loop and the page
// writers only read it. Sizes are whole millimetres, positions dots (8/mm).
struct print_doc {
  int32_t jobId;
  const char* user;   // points into the command line
  const char* title;  // points into the command line
  int32_t copies;
  int16_t speed;
  int16_t darkness;
  int16_t dottedLine;     // ZPL filter: recorded and logged, never printed
  int16_t mediaTracking;  // TSPL filter: selects the GAP line
  int16_t pageWidth;
  int16_t pageHeight;
  int16_t originX;
  int16_t originY;
  int16_t horizontal;
  int16_t vertical;
  int16_t mode;    // print mode, the gray-to-mono method
  int16_t isZlib;  // TSPL filter: 1 sends the bitmap zlib-compressed
  // ZPL ^MN media tracking as the printer application states it: 0 leaves
  // ^MN without a value (as the filter sends it), 1 continuous (N), 2 gaps (Y).
  int16_t zplMediaTracking;
  // Set by the printer application only; 0 everywhere keeps the filters'
  // bytes (the filters never set them).
  int16_t widthDots;   // ^PW in the printer's dots; 0: pageWidth * 8
  int16_t lengthDots;  // ^LL in the printer's dots; 0: pageHeight * 8
  int16_t labelMode;   // a LabelMode value; 0 (none) writes tear-off as the filters do
  int16_t blackMark;   // 1: labels are sensed by black marks (^MNM, BLINE), not gaps
  int16_t mediaType;   // a MediaType value; 0 (none) leaves the printer's own
};

// How the printer finishes a label (print_doc::labelMode).
enum LabelMode : int16_t {
  kLabelModeNone = 0,    // the filters' finishing: tear-off
  kLabelModeTearOff,     // ^MMT, SET TEAR ON
  kLabelModePeelOff,     // ^MMP, SET PEEL ON
  kLabelModeCutter,      // ^MMC, SET CUTTER 1 (every label)
  kLabelModeCutterBatch, // TSPL SET CUTTER BATCH: one cut after the labels of a PRINT
  kLabelModeRewind,      // ^MMR
};

// What the printer prints on (print_doc::mediaType).
enum MediaType : int16_t {
  kMediaTypeNone = 0,        // not stated: the printer's own setting
  kMediaTypeDirectThermal,   // ^MTD, SET RIBBON OFF
  kMediaTypeThermalTransfer, // ^MTT, SET RIBBON ON
};
