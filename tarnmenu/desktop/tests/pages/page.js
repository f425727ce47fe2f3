// Loaded by a root-relative module path, as the program's pages load theirs.
document.getElementById("state").textContent = "ready";
