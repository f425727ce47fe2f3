import { sveltekit } from "@sveltejs/kit/vite";
import { defineConfig } from "vite";

export default defineConfig({
  plugins: [sveltekit()],
  // Every image stays a file of its own in the asset table.
  build: { assetsInlineLimit: 0 },
});
