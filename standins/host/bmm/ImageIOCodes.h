#pragma once
// The result codes of the host's image-I/O operations and the open modes of an image reader or
// writer and of a storage's allocation.
#include "standins/host/WinTypes.h"

// Results of the image-I/O operations.
typedef WORD BMMRES;
constexpr BMMRES BMMRES_SUCCESS = 0;
// The failure has been reported through the image-I/O error report.
constexpr BMMRES BMMRES_ERRORTAKENCARE = 1;

// Open modes of an image reader or writer, and of a storage's allocation.
constexpr int BMM_NOT_OPEN = 0;
constexpr int BMM_OPEN_R = 1;
constexpr int BMM_OPEN_W = 2;
constexpr int BMM_OPEN_RW = 3;
