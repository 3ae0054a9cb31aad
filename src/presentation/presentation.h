#pragma once

// Screens, state holders and shared widgets live in this folder.
