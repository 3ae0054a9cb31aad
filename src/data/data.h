#pragma once

// The local store, repositories and sync live in this folder.
