#pragma once

// The client of the hosted backend lives in this folder.
