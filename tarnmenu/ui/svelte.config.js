import adapter from "@sveltejs/adapter-static";
import { copyFileSync, readFileSync } from "node:fs";

const { version } = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8"));
const output = "../build";

// Built as plain static files into ../build, from which the tray program compiles its asset
// table. Only the index page is prerendered, into an empty shell whose router renders the page
// of the address; about.html and checkin.html are byte-for-byte copies of it. The shell sets the
// base path to the folder of the page and loads everything by relative address, so the pages
// work under any base address.
const static_site = adapter({ pages: output, assets: output, strict: false });
const page_shells = {
  name: "tarnmenu-page-shells",
  async adapt(builder) {
    await static_site.adapt(builder);
    for (const page of ["about.html", "checkin.html"])
      copyFileSync(`${output}/index.html`, `${output}/${page}`);
  },
};

export default {
  kit: {
    adapter: page_shells,
    paths: { relative: true },
    // A fixed version name keeps two builds of the same sources byte for byte the same.
    version: { name: version },
  },
};
