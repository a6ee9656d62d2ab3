// Reads the deployment file beside the executable over the built-in deployment values.
#pragma once

#include <string>
#include <vector>

// Applies "zorn_Deploy.ini" from `folder` when it exists; returns the rejected entries.
std::vector<std::u16string> LoadDeploymentFile(const std::u16string& folder);
